#pragma once

#include "FileReplacement.h"
#include "SXAudioFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// The file a processing operation makes: float CAF data at the given rate and channel count, written a block at a
// time through one reused buffer into a temporary file beside its destination, and moved over the destination only
// once whole. Until then the destination stays as it was, even when it is the very file being read; a writer
// dropped unfinished (a source that could not be read on, a write that failed) removes its temporary file.
class SXProcessedFileWriter {
public:
    // "<name>.caf" in the base directory. Throws NSError (-3000) as SXAudioFile::writeIn does.
    SXProcessedFileWriter(SXAudioFile::BaseDirectory baseDir, const std::string& name, double sampleRate,
                          uint32_t channels);
    SXProcessedFileWriter(const SXProcessedFileWriter&) = delete;
    SXProcessedFileWriter& operator=(const SXProcessedFileWriter&) = delete;

    // Appends the first `frames` samples of every channel array; a failed write is logged and thrown.
    void write(const SXAudioFile::ChannelData& block, std::size_t frames);
    // Completes the file and moves it over the destination, whose path it returns. Throws when either fails.
    std::filesystem::path finish();

private:
    FileReplacement replacement_;
    std::shared_ptr<SXAudioFile> file_;
    uint32_t channels_;
    std::shared_ptr<AVAudioPCMBuffer> buffer_;
};
