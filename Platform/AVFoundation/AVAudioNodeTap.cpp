/*
 * Carries audio from the render thread to a callback thread through a ring with one writer and one
 * reader. write() copies frames in and publishes them by advancing written_; deliver(), on the
 * tap's own thread, copies buffers out and frees the space by advancing read_. Both counters only
 * grow and are taken modulo capacity_ when the ring is indexed. A second, small ring of marks says
 * at which frame count the sample time jumps, which is how deliver() stamps and cuts its buffers.
 */
#include "AVAudioNodeTap.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// With a bufferSize of 1024 the ring holds 1024 * 8 + 8192 = 16384 frames per channel, one
// channel's block after the other.
AVAudioNodeTap::AVAudioNodeTap(AVAudioFrameCount bufferSize, const AVAudioFormat& format, AVAudioNodeTapBlock block)
    : bufferSize_(bufferSize), format_(format), block_(std::move(block)),
      capacity_(std::size_t(bufferSize) * 8 + 8192), ring_(capacity_ * format.channelCount()) {
    thread_ = std::thread([this] { deliver(); });
}

AVAudioNodeTap::~AVAudioNodeTap() {
    quit_ = true;
    // Waits for a block call in progress; frames still in the ring are not delivered.
    if (thread_.joinable()) thread_.join();
}

void AVAudioNodeTap::write(const AudioBufferList* list, uint32_t frames, int64_t sampleTime) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    // An empty nextSampleTime_ equals no time, so the first write makes a mark.
    const bool continues = nextSampleTime_ == sampleTime;
    const uint64_t marks = marksWritten_.load(std::memory_order_relaxed);
    // No room, or no room to say where a gap is: these frames go, and what comes next starts a new run of time.
    if (written + frames - read_.load(std::memory_order_acquire) > capacity_ ||
        (!continues && marks - marksRead_.load(std::memory_order_acquire) >= kMarks)) {
        // nextSampleTime_ stays as it was, which exposes the gap: if 512 frames at time 1000 are
        // dropped, the next write comes at 1512, differs from 1000 and makes a mark.
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    if (!continues) {
        marks_[marks % kMarks] = {written, sampleTime};
        // Must come before the store to written_: a reader that sees the frames then also sees
        // their mark.
        marksWritten_.store(marks + 1, std::memory_order_release);
    }
    for (uint32_t c = 0; c < format_.channelCount(); ++c) {
        const float* src = nullptr;
        // A single source buffer feeds every channel; a channel without a source is written as
        // silence.
        if (list->mNumberBuffers == 1)
            src = static_cast<const float*>(list->mBuffers[0].mData);
        else if (c < list->mNumberBuffers)
            src = static_cast<const float*>(list->mBuffers[c].mData);
        float* channel = ring_.data() + std::size_t(c) * capacity_;
        for (uint32_t f = 0; f < frames; ++f) channel[(written + f) % capacity_] = src ? src[f] : 0.0f;
    }
    written_.store(written + frames, std::memory_order_release);
    nextSampleTime_ = sampleTime + int64_t(frames);
}

void AVAudioNodeTap::deliver() {
    Mark run;  // the run of time the frames at the read position belong to
    while (!quit_.load()) {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        const uint64_t written = written_.load(std::memory_order_acquire);
        uint64_t marksRead = marksRead_.load(std::memory_order_relaxed);
        // Loaded after written_, so the marks of all frames counted there are visible.
        const uint64_t marks = marksWritten_.load(std::memory_order_acquire);
        while (marksRead < marks && marks_[marksRead % kMarks].position <= read) {
            run = marks_[marksRead % kMarks];
            marksRead_.store(++marksRead, std::memory_order_release);
        }
        // A buffer ends where the next run of time begins.
        uint64_t frames = bufferSize_;
        // With the next mark at 1000 and read at 900, the buffer gets 100 frames.
        if (marksRead < marks) frames = std::min<uint64_t>(frames, marks_[marksRead % kMarks].position - read);
        if (frames == 0 || written - read < frames) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        auto buffer = AVAudioPCMBuffer::make(format_, AVAudioFrameCount(frames));
        if (!buffer) return;
        buffer->setFrameLength(AVAudioFrameCount(frames));
        for (uint32_t c = 0; c < format_.channelCount(); ++c) {
            const float* channel = ring_.data() + std::size_t(c) * capacity_;
            float* dst = buffer->floatChannelData()[c];
            for (uint64_t f = 0; f < frames; ++f) dst[f] = channel[(read + f) % capacity_];
        }
        // Frees the space before the block runs, so a slow block does not hold on to frames
        // already copied.
        read_.store(read + frames, std::memory_order_release);
        // A run marked at position 1000 with sample time 48000 gives frame 1512 the time 48512.
        auto when = AVAudioTime::make(run.sampleTime + int64_t(read - run.position), format_.sampleRate());
        if (block_) block_(buffer, when);
    }
}
