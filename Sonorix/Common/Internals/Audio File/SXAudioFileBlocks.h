#pragma once

#include "AVAudioFile.h"
#include "AVAudioPCMBuffer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

// A file's samples a block at a time, as float channel arrays: from channel arrays already in memory (a file's
// float view), or from the file on disk through a reader of its own, so that a file of any length takes one block
// of memory. The processing operations read their sources through it.
class SXAudioFileBlocks {
public:
    using ChannelData = std::vector<std::vector<float>>;
    static constexpr AVAudioFrameCount kBlockFrames = 65536;

    // Over arrays that outlive it; its length is the shortest array's.
    SXAudioFileBlocks(const ChannelData& channels, double sampleRate);
    // Over the file at the path, read again as floats. Throws the open error (AVAudioFileError).
    explicit SXAudioFileBlocks(const std::filesystem::path& url);

    bool inMemory() const { return memory_ != nullptr; }
    uint32_t channelCount() const { return channels_; }
    int64_t frames() const { return frames_; }
    double sampleRate() const { return sampleRate_; }
    // Decoded from compressed data: read out of order, each step back decodes again from an earlier point.
    bool isCompressed() const;

    // Frames [from, from + count) into `block`, one array of `count` samples per channel (arrays reused).
    // Throws when the range is not within the samples, or the file cannot be read (AVAudioFileError).
    void read(int64_t from, AVAudioFrameCount count, ChannelData& block);
    // The largest magnitude of every sample, read block by block.
    float peak();

private:
    const ChannelData* memory_ = nullptr;
    std::unique_ptr<AVAudioFile> file_;
    std::shared_ptr<AVAudioPCMBuffer> chunk_;
    uint32_t channels_ = 0;
    int64_t frames_ = 0;
    double sampleRate_ = 0;
};
