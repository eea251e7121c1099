#pragma once

#include "OwnClockAudioUnit.h"
#include "PhaseVocoder.h"

#include <atomic>

// The platform's time-pitch unit: plays its input at `rate` times its speed (1/32 ... 32) and shifts its pitch by
// `pitch` cents (-2400 ... 2400), the two independent of each other; `overlap` (3 ... 32) is how many analysis
// windows overlap at each output frame (more: smoother, dearer). A phase vocoder does the work, pulling its input
// on the unit's own clock. Bypassed, the input passes unchanged on the cycle's clock. Not a number changes nothing.
//
// Threads: the three settings may be set from any thread (atomics the render thread takes at each call).
class TimePitchAudioUnit : public OwnClockAudioUnit {
public:
    static constexpr float kMinimumRate = 1.0f / 32, kMaximumRate = 32;
    static constexpr float kMinimumPitch = -2400, kMaximumPitch = 2400;
    static constexpr float kMinimumOverlap = 3, kMaximumOverlap = 32;

    TimePitchAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);

    void allocateRenderResources() override;
    void deallocateRenderResources() override;

    float rate() const { return rate_.load(std::memory_order_relaxed); }
    void setRate(float rate);
    float pitch() const { return pitch_.load(std::memory_order_relaxed); }
    void setPitch(float cents);
    float overlap() const { return overlap_.load(std::memory_order_relaxed); }
    void setOverlap(float overlap);

private:
    uint32_t renderChannels() const noexcept override { return kMaximumChannels; }
    OSStatus renderCall(const Call& call) noexcept override;

    std::atomic<float> rate_{1}, pitch_{0}, overlap_{8};
    PhaseVocoder vocoder_;
    bool rejoin_ = false;  // render thread: the last call was passed through
};
