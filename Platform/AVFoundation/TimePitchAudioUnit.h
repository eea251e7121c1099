#pragma once

#include "AUAudioUnit.h"
#include "PhaseVocoder.h"

#include <atomic>

// The platform's time-pitch unit: plays its input at `rate` times its speed (1/32 ... 32) and shifts its pitch by
// `pitch` cents (-2400 ... 2400), the two independent of each other; `overlap` (3 ... 32) is how many analysis
// windows overlap at each output frame (more: smoother, dearer). A phase vocoder does the work, pulling its input
// on the unit's own clock. Bypassed, the input passes unchanged on the cycle's clock. Not a number changes nothing.
//
// Threads: the three settings may be set from any thread (atomics the render thread takes at each call).
class TimePitchAudioUnit : public AUAudioUnit {
public:
    static constexpr float kMinimumRate = 1.0f / 32, kMaximumRate = 32;
    static constexpr float kMinimumPitch = -2400, kMaximumPitch = 2400;
    static constexpr float kMinimumOverlap = 3, kMaximumOverlap = 32;
    static constexpr uint32_t kMaximumChannels = PhaseVocoder::kMaximumChannels;

    TimePitchAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override { return inputs_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    float rate() const { return rate_.load(std::memory_order_relaxed); }
    void setRate(float rate);
    float pitch() const { return pitch_.load(std::memory_order_relaxed); }
    void setPitch(float cents);
    float overlap() const { return overlap_.load(std::memory_order_relaxed); }
    void setOverlap(float overlap);

private:
    OSStatus renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                         AudioBufferList* output, const AURenderPullInputBlock& pull) noexcept;

    std::shared_ptr<AUAudioUnitBusArray> inputs_, outputs_;
    std::atomic<float> rate_{1}, pitch_{0}, overlap_{8};
    PhaseVocoder vocoder_;
};
