#pragma once

#include "AVAudioFormat.h"
#include "AudioFileWriteFormat.h"
#include "CoreAudioTypes.h"

#include <filesystem>
#include <memory>

// Where a written file's frames go: interleaved doubles in -1 ... 1, stored in the file's data format
// (integers rounded to the nearest step and clipped, NaN stored as 0). Every failure throws AVAudioFileError.
class AudioFileSink {
public:
    virtual ~AudioFileSink() = default;

    virtual void write(const double* interleaved, AVAudioFrameCount frames) = 0;
    // Moves the write position (within what was written); only linear PCM files can.
    virtual void seek(AVAudioFramePosition frame);
    // Completes the file: an encoder's last frames and the container's index. Nothing is written after it.
    // A sink destroyed without it completes the file itself, and removes it when that fails.
    virtual void finish() = 0;

    // Creates (or replaces) the file at `path`: linear PCM through libsndfile, AAC through FFmpeg.
    static std::unique_ptr<AudioFileSink> create(const std::filesystem::path& path, const AudioFileWriteFormat& format);
};
