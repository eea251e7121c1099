#pragma once

#include "CoreAudioTypes.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// What one decoding pass over a compressed file finds out: the decoded audio's format, its exact length in frames
// (the encoder's priming and padding left out where the file says how much there is), and points to decode from
// later without starting over: a packet (its timestamp and byte position) and the frames decoded before it, one
// every kSeekPointSpacing frames or so (some 230 kB for an hour at 44.1 kHz).
//
// The pass refuses a file whose stream is damaged or changes its rate or channel count midway, so that reading it
// later meets no surprise. Failures throw AVAudioFileError naming the path.
class FFmpegStreamIndex {
public:
    struct SeekPoint {
        int64_t frame;         // decoded before the packet
        int64_t timestamp;     // the packet's decoding time, in its stream's time base
        int64_t bytePosition;  // where the packet starts in the file
        bool streamStart;      // the stream's first packet: the encoder's priming is dropped from there
    };
    static constexpr int64_t kSeekPointSpacing = 16384;
    // What a decoder must go through before the frame it is to give exactly, having started afresh at a packet:
    // AAC overlaps each frame with the one before, MP3 also keeps up to 511 bytes of a frame's data in the frames
    // before it, and its filter bank 512 samples.
    static constexpr int64_t kPrerollFrames = 8192;
    static constexpr int64_t kPrerollBytes = 2048;

    // The counting pass: decodes every frame of the file once.
    static std::shared_ptr<const FFmpegStreamIndex> count(const std::filesystem::path& path);

    const AudioStreamBasicDescription& format() const { return format_; }
    int64_t length() const { return length_; }
    const std::vector<SeekPoint>& seekPoints() const { return points_; }
    // The latest point to decode from that leaves the preroll before `frame`: the stream's start when none does (none
    // when the start could not be noted).
    const SeekPoint* pointBefore(int64_t frame) const;

    // Counting passes taken in this process so far (tests see that a file is counted once).
    static uint64_t countingPasses() { return countingPasses_.load(std::memory_order_relaxed); }

private:
    FFmpegStreamIndex() = default;

    AudioStreamBasicDescription format_{};
    int64_t length_ = 0;
    std::vector<SeekPoint> points_;
    std::optional<SeekPoint> start_;

    static inline std::atomic<uint64_t> countingPasses_{0};
};
