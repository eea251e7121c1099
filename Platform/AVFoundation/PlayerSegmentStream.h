#pragma once

#include "AVAudioFile.h"
#include "AVAudioPCMBuffer.h"
#include "PlayerFileReaders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One file segment on its way from disk to a player node's render thread. A reader reads it ahead of the render
// position into a ring of a fixed number of frames (float samples, one run per channel), converting the file's
// samples on the way; the render thread only copies out of the ring. One producer at a time (the reader thread,
// or the control thread preparing, under the fill lock) and one consumer (the render thread), joined by two frame
// counters: the render side never allocates, locks or waits, unless asked to wait because rendering is offline.
//
// The segment keeps time with the render: frames the reader has not brought when they are due play as silence
// and are counted, and the reader skips past them. A read error ends the segment at the frame where it happened;
// what was read before still plays.
class PlayerSegmentStream {
public:
    static constexpr AVAudioFrameCount kChunkFrames = 8192;  // read at a time
    static constexpr uint32_t kMaximumChannels = 16;
    using BeforeRead = std::function<void()>;

    // Reads through a reader of its own on the file's URL (the caller's file may be in use on another thread), taken
    // from `readers` and given back to them by finishReading; the segment is the file's frames from startingFrame,
    // frameCount of them or as many as the file holds there. Throws AVAudioFileError when the file cannot be opened,
    // NSException (invalid argument) for a segment the file does not hold or samples the node cannot play.
    PlayerSegmentStream(const AVAudioFile& file, std::shared_ptr<PlayerFileReaders> readers,
                        AVAudioFramePosition startingFrame, AVAudioFrameCount frameCount, double readAheadSeconds);
    PlayerSegmentStream(const PlayerSegmentStream&) = delete;
    PlayerSegmentStream& operator=(const PlayerSegmentStream&) = delete;

    uint32_t channelCount() const { return channels_; }
    int64_t frames() const { return frames_; }
    std::size_t ringBytes() const { return ring_.size() * sizeof(float); }
    const std::filesystem::path& url() const { return url_; }

    // --- Reader side: the reader thread, or the control thread while preparing ---
    // Reads one chunk when the ring has room for it; false when there was nothing to read (ring full, segment
    // read whole, or failed). A failure is logged here.
    bool fill(const BeforeRead& beforeRead = nullptr);
    // Reads until `frames` frames past the render position are in the ring (a quarter of the ring at most), or
    // nothing more can be read.
    void prefill(int64_t frames, const BeforeRead& beforeRead = nullptr);
    // Logs, once, that the render ran dry; call off the render thread.
    void reportUnderrun();
    // Nothing more is read: the reader goes back for the node's next segment (unless reading failed), once a read under
    // way has ended. That read is waited for kLongestWaitForRead at most (a disk that does not answer holds no caller
    // long): the reader thread then gives the reader back when it ends.
    void finishReading();
    static constexpr auto kLongestWaitForRead = std::chrono::milliseconds(50);

    // --- Render side ---
    // How many of the `count` frames from `offset` (frames into the segment) are in the ring. With `wait`, waits
    // for them first while the reader can still bring them (offline rendering only: a real-time render never
    // waits).
    uint32_t readable(int64_t offset, uint32_t count, bool wait) noexcept;
    // Adds `count` readable frames of `channel` from `offset`, times `gain`, into `out`.
    void mixInto(float* out, uint32_t channel, int64_t offset, uint32_t count, float gain) const noexcept;
    // The render has passed `end`; `missing` of its frames were due but not there.
    void consumed(int64_t end, uint32_t missing) noexcept;
    // Where the segment's data ends: its length, or the frame where reading failed.
    int64_t dataEnd() const noexcept { return dataEnd_.load(std::memory_order_acquire); }
    uint64_t underrunFrames() const noexcept { return missing_.load(std::memory_order_relaxed); }
    // Frames in the ring past the render position (any thread).
    int64_t framesAhead() const noexcept {
        return std::max<int64_t>(0, written_.load(std::memory_order_acquire) - consumed_.load(std::memory_order_acquire));
    }

private:
    void fail(int64_t at, const std::string& why);
    // Under the fill lock.
    void giveBackReader();

    std::filesystem::path url_;
    std::shared_ptr<PlayerFileReaders> readers_;
    PlayerFileReaders::Reader reader_;  // none once given back (reader side)
    std::atomic<bool> finished_{false};  // no more reading
    AVAudioFramePosition startingFrame_;
    int64_t frames_;
    uint32_t channels_;
    int64_t ringFrames_;
    std::vector<float> ring_;  // channels × ringFrames_

    std::mutex fillMutex_;                        // reader side only
    std::shared_ptr<AVAudioPCMBuffer> chunk_;     // reader side only
    int64_t readerPosition_ = -1;                 // the reader file's position, in frames into the segment
    bool underrunReported_ = false;               // reader side only

    std::atomic<int64_t> written_{0};    // frames into the segment read into the ring (reader stores)
    std::atomic<int64_t> consumed_{0};   // frames into the segment the render has passed (render stores)
    std::atomic<int64_t> dataEnd_;       // frames_, or where reading failed
    std::atomic<uint64_t> missing_{0};   // frames played as silence because the reader was behind
};
