#include "AVAudioNodeTap.h"

#include <chrono>
#include <cstring>

AVAudioNodeTap::AVAudioNodeTap(AVAudioFrameCount bufferSize, const AVAudioFormat& format, AVAudioNodeTapBlock block)
    : bufferSize_(bufferSize), format_(format), block_(std::move(block)),
      capacity_(std::size_t(bufferSize) * 8 + 8192), ring_(capacity_ * format.channelCount()) {
    thread_ = std::thread([this] { deliver(); });
}

AVAudioNodeTap::~AVAudioNodeTap() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
}

void AVAudioNodeTap::write(const AudioBufferList* list, uint32_t frames, int64_t sampleTime) {
    uint64_t written = written_.load(std::memory_order_relaxed);
    if (written + frames - read_.load(std::memory_order_acquire) > capacity_) {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    if (!started_.load(std::memory_order_relaxed)) {
        firstSampleTime_.store(sampleTime, std::memory_order_relaxed);
        started_.store(true, std::memory_order_relaxed);
    }
    for (uint32_t c = 0; c < format_.channelCount(); ++c) {
        const float* src = nullptr;
        if (list->mNumberBuffers == 1)
            src = static_cast<const float*>(list->mBuffers[0].mData);
        else if (c < list->mNumberBuffers)
            src = static_cast<const float*>(list->mBuffers[c].mData);
        float* channel = ring_.data() + std::size_t(c) * capacity_;
        for (uint32_t f = 0; f < frames; ++f) channel[(written + f) % capacity_] = src ? src[f] : 0.0f;
    }
    written_.store(written + frames, std::memory_order_release);
}

void AVAudioNodeTap::deliver() {
    while (!quit_.load()) {
        uint64_t read = read_.load(std::memory_order_relaxed);
        if (written_.load(std::memory_order_acquire) - read < bufferSize_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        auto buffer = AVAudioPCMBuffer::make(format_, bufferSize_);
        if (!buffer) return;
        buffer->setFrameLength(bufferSize_);
        for (uint32_t c = 0; c < format_.channelCount(); ++c) {
            const float* channel = ring_.data() + std::size_t(c) * capacity_;
            float* dst = buffer->floatChannelData()[c];
            for (uint32_t f = 0; f < bufferSize_; ++f) dst[f] = channel[(read + f) % capacity_];
        }
        read_.store(read + bufferSize_, std::memory_order_release);
        auto when = AVAudioTime::make(firstSampleTime_.load(std::memory_order_relaxed) + int64_t(read),
                                      format_.sampleRate());
        if (block_) block_(buffer, when);
    }
}
