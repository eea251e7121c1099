#pragma once

#include "AUAudioUnit.h"
#include "PullingResampler.h"

#include <atomic>

// The platform's varispeed unit: plays its input at `rate` times its speed, so that speed and pitch change
// together (rate 2 takes two input frames for every output frame and sounds an octave up). The input is pulled
// on the unit's own input clock, as many frames as the rate needs, in pulls no longer than the call itself, and
// resampled by libsoxr's variable-rate mode; what the resampler has not taken yet waits for the next call. Bypassed, or at rate 1 before any other rate, the input passes
// unchanged. Rate: 0.25 ... 4; not a number changes nothing.
//
// Threads: `rate` may be set from any thread (an atomic the render thread takes at the start of each call).
class VarispeedAudioUnit : public AUAudioUnit {
public:
    static constexpr float kMinimumRate = 0.25f;
    static constexpr float kMaximumRate = 4.0f;
    static constexpr uint32_t kMaximumChannels = PullingResampler::kMaximumChannels;

    VarispeedAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~VarispeedAudioUnit() override;

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override { return inputs_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    float rate() const { return rate_.load(std::memory_order_relaxed); }
    void setRate(float rate);

private:
    OSStatus renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                         AudioBufferList* output, const AURenderPullInputBlock& pull) noexcept;

    std::shared_ptr<AUAudioUnitBusArray> inputs_, outputs_;
    std::atomic<float> rate_{1};
    PullingResampler resampler_;
    float appliedRate_ = 1;
};
