/*
 * Holds what nodes share: bus formats with a default, the time of the last render, and taps.
 * Render time is read without a lock by checking a sequence count, while taps sit behind a mutex
 * and changes to them are reported to the engine.
 */
#include "AVAudioNode.h"

#include "AVAudioEngine.h"
#include "NSException.h"

#include <cstdio>

// The dereference needs no check, as 44100 Hz and 2 channels lie within make's limits.
AVAudioFormat AVAudioNode::defaultFormat() { return *AVAudioFormat::standardFormat(44100, 2); }

AVAudioFormat AVAudioNode::inputFormat(AVAudioNodeBus bus) const {
    auto it = inputFormats_.find(bus);
    return it == inputFormats_.end() ? defaultFormat() : it->second;
}

AVAudioFormat AVAudioNode::outputFormat(AVAudioNodeBus bus) const {
    auto it = outputFormats_.find(bus);
    return it == outputFormats_.end() ? defaultFormat() : it->second;
}

std::string AVAudioNode::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "<%s %p>", className(), static_cast<const void*>(this));
    return text;
}

std::shared_ptr<AVAudioTime> AVAudioNode::lastRenderTime() const {
    for (;;) {
        uint32_t before = renderTimeSequence_.load(std::memory_order_acquire);
        if (before == 0) return nullptr;
        // Odd means noteRenderTime is midway through its stores, so try again.
        if (before & 1) continue;
        int64_t sample = renderSampleTime_.load(std::memory_order_relaxed);
        uint64_t host = renderHostTime_.load(std::memory_order_relaxed);
        double rate = renderSampleRate_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged count proves the three values belong to one cycle. If it was 4 and is now 5
        // or 6, a write overlapped and the values are read afresh. The fence above keeps those
        // reads from drifting past this check.
        if (renderTimeSequence_.load(std::memory_order_relaxed) == before)
            return AVAudioTime::make(host, sample, rate);
    }
}

void AVAudioNode::installTapOnBus(AVAudioNodeBus bus, AVAudioFrameCount bufferSize,
                                  const std::optional<AVAudioFormat>& format, AVAudioNodeTapBlock block) {
    AVAudioFormat f = format ? *format : outputFormat(bus);
    if (f.isEmpty() || !f.isStandard())
        throw NSException(NSException::invalidArgumentException, "required condition is false: format is standard");
    if (bufferSize == 0) bufferSize = 4096;
    {
        std::lock_guard lock(tapsMutex_);
        if (taps_.count(bus)) throw NSException(NSException::genericException, "required condition is false: nullptr == Tap()");
        taps_[bus] = std::make_shared<AVAudioNodeTap>(bufferSize, f, std::move(block));
    }
    // Called after the lock is released: tapsMutex_ is not recursive, so a call back into tapOnBus
    // on this thread would deadlock.
    graphChanged();
}

void AVAudioNode::removeTapOnBus(AVAudioNodeBus bus) {
    std::shared_ptr<AVAudioNodeTap> removed;
    {
        std::lock_guard lock(tapsMutex_);
        auto it = taps_.find(bus);
        if (it == taps_.end()) return;
        // Moved out so that erasing the entry cannot destroy the tap while the mutex is held; this
        // reference lasts until the function returns.
        removed = std::move(it->second);
        taps_.erase(it);
    }
    graphChanged();  // the render graph lets go of the tap; its thread stops when the last holder does
}

std::shared_ptr<AVAudioNodeTap> AVAudioNode::tapOnBus(AVAudioNodeBus bus) const {
    std::lock_guard lock(tapsMutex_);
    auto it = taps_.find(bus);
    return it == taps_.end() ? nullptr : it->second;
}

void AVAudioNode::graphChanged() {
    if (auto engine = this->engine()) engine->nodeTapsChanged();
}
