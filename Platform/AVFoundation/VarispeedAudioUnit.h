#pragma once

#include "OwnClockAudioUnit.h"
#include "PullingResampler.h"

#include <atomic>

// The platform's varispeed unit: plays its input at `rate` times its speed, so that speed and pitch change
// together (rate 2 takes two input frames for every output frame and sounds an octave up). The input is pulled
// on the unit's own input clock, as many frames as the rate needs, in pulls no longer than the call itself, and
// resampled by libsoxr's variable-rate mode; what the resampler has not taken yet waits for the next call. Bypassed, or at rate 1 before any other rate, the input passes
// unchanged. Rate: 0.25 ... 4; not a number changes nothing.
//
// Threads: `rate` may be set from any thread (an atomic the render thread takes at the start of each call).
class VarispeedAudioUnit : public OwnClockAudioUnit {
public:
    static constexpr float kMinimumRate = 0.25f;
    static constexpr float kMaximumRate = 4.0f;

    VarispeedAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~VarispeedAudioUnit() override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;

    float rate() const { return rate_.load(std::memory_order_relaxed); }
    void setRate(float rate);

private:
    uint32_t renderChannels() const noexcept override { return resampler_.channels(); }
    OSStatus renderCall(const Call& call) noexcept override;

    std::atomic<float> rate_{1};
    PullingResampler resampler_;
    float appliedRate_ = 1;
};
