#pragma once

#include "AVAudioFormat.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioTime.h"
#include "CoreAudioTypes.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using AVAudioNodeTapBlock = std::function<void(std::shared_ptr<AVAudioPCMBuffer> buffer, std::shared_ptr<AVAudioTime> when)>;

// A tap on a node's output: the render thread copies each cycle's output into a lock-free ring; a thread
// of the tap's own hands it to the block in buffers of `bufferSize` frames, off the render thread, each stamped
// with the sample time of its first frame.
// When the block falls behind, the newest frames are dropped (and counted). A drop is a gap in time: the buffers
// after it carry their true sample times, and no buffer holds frames from both sides of a gap (the one before it
// ends short).
class AVAudioNodeTap {
public:
    AVAudioNodeTap(AVAudioFrameCount bufferSize, const AVAudioFormat& format, AVAudioNodeTapBlock block);
    ~AVAudioNodeTap();
    AVAudioNodeTap(const AVAudioNodeTap&) = delete;
    AVAudioNodeTap& operator=(const AVAudioNodeTap&) = delete;

    const AVAudioFormat& format() const { return format_; }
    AVAudioFrameCount bufferSize() const { return bufferSize_; }
    uint64_t droppedFrames() const { return dropped_.load(); }
    // Stand-in extra: the frames written and not yet handed to the block (a test waits for the tap's thread).
    uint64_t waitingFrames() const { return written_.load() - read_.load(); }

    // Render thread: never allocates or waits.
    void write(const AudioBufferList* list, uint32_t frames, int64_t sampleTime);

private:
    // Where the stamps jump: the ring's frame count at which frames of that sample time begin.
    struct Mark {
        uint64_t position = 0;
        int64_t sampleTime = 0;
    };
    static constexpr std::size_t kMarks = 64;

    void deliver();

    AVAudioFrameCount bufferSize_;
    AVAudioFormat format_;
    AVAudioNodeTapBlock block_;
    std::size_t capacity_;  // frames per channel
    std::vector<float> ring_;
    std::atomic<uint64_t> written_{0}, read_{0};
    std::array<Mark, kMarks> marks_{};
    std::atomic<uint64_t> marksWritten_{0}, marksRead_{0};
    std::optional<int64_t> nextSampleTime_;  // render thread: the time that continues what was written
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};
