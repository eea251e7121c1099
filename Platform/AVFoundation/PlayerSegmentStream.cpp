#include "PlayerSegmentStream.h"

#include "NSException.h"
#include "OSLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

const OSLog& segmentStreamLog() {
    static const OSLog log("AVFoundation", "player");
    return log;
}

// An offline render waits for the reader at most this long in one cycle before it plays silence: a reader that
// is stuck must not hang the render for good.
constexpr auto kLongestOfflineWait = std::chrono::seconds(10);

[[noreturn]] void refuseSegment(const std::string& why) {
    throw NSException(NSException::invalidArgumentException, "required condition is false: " + why);
}

}  // namespace

PlayerSegmentStream::PlayerSegmentStream(const AVAudioFile& file, std::shared_ptr<PlayerFileReaders> readers,
                                         AVAudioFramePosition startingFrame, AVAudioFrameCount frameCount,
                                         double readAheadSeconds)
    : url_(file.url()), readers_(std::move(readers)), startingFrame_(startingFrame) {
    if (frameCount == 0) refuseSegment("a segment of at least one frame");
    reader_ = readers_->take(file.url());
    const auto& format = reader_.file->processingFormat();
    // The file on disk must still be the one the caller opened: the node is connected in that one's format.
    if (format.sampleRate() != file.processingFormat().sampleRate() ||
        format.channelCount() != file.processingFormat().channelCount())
        refuseSegment("the file on disk has the format it was opened in");
    if (startingFrame < 0 || startingFrame >= reader_.file->length()) refuseSegment("a segment that starts in the file");
    channels_ = format.channelCount();
    if (channels_ == 0 || channels_ > kMaximumChannels) refuseSegment("a file of 1 to 16 channels");
    frames_ = std::min<int64_t>(frameCount, reader_.file->length() - startingFrame);
    dataEnd_.store(frames_, std::memory_order_relaxed);

    const double seconds = std::isfinite(readAheadSeconds) ? std::clamp(readAheadSeconds, 0.1, 60.0) : 4.0;
    ringFrames_ = std::max<int64_t>(int64_t(std::ceil(seconds * format.sampleRate())), 2 * kChunkFrames);
    ring_.assign(std::size_t(ringFrames_) * channels_, 0.0f);
    chunk_ = AVAudioPCMBuffer::make(format, kChunkFrames);
    if (!chunk_) refuseSegment("a chunk buffer for the file's format");
}

// --- Reader side ---

void PlayerSegmentStream::fail(int64_t at, const std::string& why) {
    dataEnd_.store(at, std::memory_order_release);
    os_log_with_type(segmentStreamLog(), OSLogType::error,
                     "AVAudioPlayerNode: reading \"%s\" failed %lld frames into the segment (%s); the segment ends there",
                     url_.c_str(), static_cast<long long>(at), why.c_str());
}

bool PlayerSegmentStream::fill(const BeforeRead& beforeRead) {
    const std::lock_guard lock(fillMutex_);
    if (!reader_.file) return false;
    if (finished_.load(std::memory_order_acquire)) {
        giveBackReader();
        return false;
    }
    int64_t written = written_.load(std::memory_order_relaxed);
    const int64_t end = dataEnd_.load(std::memory_order_relaxed);
    if (written >= end) return false;
    const int64_t consumed = consumed_.load(std::memory_order_acquire);
    // The render went past frames never read (it ran dry, or started late): read on from where it is.
    if (consumed > written) {
        written = std::min(consumed, end);
        written_.store(written, std::memory_order_release);
        if (written >= end) return false;
    }
    const int64_t room = ringFrames_ - (written - consumed);
    const int64_t wanted = std::min<int64_t>({room, kChunkFrames, end - written});
    // Small reads cost more than they bring: wait until a good part of a chunk is free, or the end is near.
    if (wanted < std::min<int64_t>(kChunkFrames / 4, end - written)) return false;

    if (beforeRead) beforeRead();
    AVAudioFrameCount got = 0;
    std::string failure;
    try {
        if (readerPosition_ != written) reader_.file->setFramePosition(startingFrame_ + written);
        readerPosition_ = written;
        reader_.file->read(*chunk_, AVAudioFrameCount(wanted));
        got = chunk_->frameLength();
        if (got < wanted) failure = "the file ended before the frames it announced";
    } catch (const std::exception& error) {
        got = chunk_->frameLength();
        failure = error.what();
    }
    got = std::min<AVAudioFrameCount>(got, AVAudioFrameCount(wanted));
    for (uint32_t c = 0; c < channels_; ++c) {
        const float* from = chunk_->floatChannelData()[c];
        float* channel = ring_.data() + std::size_t(c) * std::size_t(ringFrames_);
        const int64_t at = written % ringFrames_;
        const int64_t first = std::min<int64_t>(got, ringFrames_ - at);
        std::copy_n(from, first, channel + at);
        std::copy_n(from + first, int64_t(got) - first, channel);
    }
    readerPosition_ += got;
    written_.store(written + got, std::memory_order_release);
    if (!failure.empty()) fail(written + got, failure);
    if (finished_.load(std::memory_order_acquire)) giveBackReader();  // finishing did not wait for this read
    return got > 0;
}

void PlayerSegmentStream::prefill(int64_t frames, const BeforeRead& beforeRead) {
    // A part of the ring: enough to start from memory, little enough to start soon; the reader does the rest.
    const int64_t target = std::min<int64_t>(frames, ringFrames_ / 4);
    while (written_.load(std::memory_order_acquire) - consumed_.load(std::memory_order_acquire) < target)
        if (!fill(beforeRead)) break;
}

void PlayerSegmentStream::reportUnderrun() {
    const std::lock_guard lock(fillMutex_);
    const uint64_t missing = missing_.load(std::memory_order_relaxed);
    if (underrunReported_ || missing == 0) return;
    underrunReported_ = true;
    os_log_with_type(segmentStreamLog(), OSLogType::error,
                     "AVAudioPlayerNode: the disk did not keep up with \"%s\": %llu frames played as silence",
                     url_.c_str(), static_cast<unsigned long long>(missing));
}

void PlayerSegmentStream::finishReading() {
    finished_.store(true, std::memory_order_release);
    // Tried now and then rather than waited on with a timed lock, which the thread sanitizer here cannot follow; a read
    // takes a millisecond or so.
    const auto giveUp = std::chrono::steady_clock::now() + kLongestWaitForRead;
    std::unique_lock lock(fillMutex_, std::try_to_lock);
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        lock.try_lock();
    }
    if (lock.owns_lock()) giveBackReader();
}

void PlayerSegmentStream::giveBackReader() {
    auto reader = std::move(reader_);
    reader_ = {};
    if (reader.file && dataEnd_.load(std::memory_order_relaxed) == frames_) readers_->giveBack(std::move(reader));
}

// --- Render side ---

uint32_t PlayerSegmentStream::readable(int64_t offset, uint32_t count, bool wait) noexcept {
    const int64_t needed = offset + count;
    int64_t written = written_.load(std::memory_order_acquire);
    if (wait && written < needed) {
        const auto giveUp = std::chrono::steady_clock::now() + kLongestOfflineWait;
        while (written < needed && written < dataEnd() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            written = written_.load(std::memory_order_acquire);
        }
    }
    return uint32_t(std::clamp<int64_t>(written - offset, 0, count));
}

void PlayerSegmentStream::mixInto(float* out, uint32_t channel, int64_t offset, uint32_t count,
                                  float gain) const noexcept {
    const float* ring = ring_.data() + std::size_t(channel) * std::size_t(ringFrames_);
    int64_t at = offset % ringFrames_;
    for (uint32_t done = 0; done < count;) {
        const auto run = uint32_t(std::min<int64_t>(count - done, ringFrames_ - at));
        const float* s = ring + at;
        for (uint32_t i = 0; i < run; ++i) out[done + i] += gain * s[i];
        done += run;
        at = 0;
    }
}

void PlayerSegmentStream::consumed(int64_t end, uint32_t missing) noexcept {
    if (missing > 0) missing_.fetch_add(missing, std::memory_order_relaxed);
    consumed_.store(end, std::memory_order_release);
}
