#pragma once

#include "OwnClockAudioUnit.h"
#include "PhaseVocoder.h"
#include "PullingResampler.h"

#include <atomic>

// The platform's time-pitch unit: plays its input at `rate` times its speed (1/32 ... 32) and shifts its pitch by
// `pitch` cents (-2400 ... 2400), the two independent of each other; `overlap` (3 ... 32) is how many analysis
// windows overlap at each output frame (more: smoother, dearer). A phase vocoder stretches the input's time by
// pitch factor / rate at its pitch, pulling it on the unit's own clock; a resampler then plays that back at the
// pitch factor, so that the pitch moves and the speed comes out at `rate`. Bypassed, the input passes unchanged on
// the cycle's clock. Not a number changes nothing.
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
    uint32_t renderChannels() const noexcept override { return resampler_.channels(); }
    OSStatus renderCall(const Call& call) noexcept override;

    std::atomic<float> rate_{1}, pitch_{0}, overlap_{8};
    PhaseVocoder vocoder_;
    PullingResampler resampler_;  // variable rate: the pitch factor
    double appliedPitch_ = 1;
    bool rejoin_ = false;  // render thread: the last call was passed through
};
