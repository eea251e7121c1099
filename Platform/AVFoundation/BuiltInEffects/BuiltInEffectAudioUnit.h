#pragma once

#include "AUAudioUnit.h"
#include "BuiltInEffect.h"
#include "ZeroedFloats.h"

#include <atomic>
#include <memory>
#include <vector>

// A built-in effect as an audio unit: one input and one output bus of the same format, the effect's
// parameters in a parameter tree (addresses are the effect's identifiers) and behind AudioUnitSetParameter /
// AudioUnitGetParameter, and a render block that pulls its input into the output buffers and processes there.
//
// Parameters are clamped by the effect and may be set from any thread, through the tree or AudioUnitSetParameter:
// each is a timed change (see AUAudioUnit::scheduleParameterChange), taken at the next cycle's start or at the frame
// of the thread's AUEventTimeScope, at once while the unit does not render. Parameter events scheduled for the
// render cycle take effect at their frame too (ramps jump to their target). A bypassed unit passes its input on.
class BuiltInEffectAudioUnit : public AUAudioUnit {
public:
    // The most channels a built-in effect processes.
    static constexpr uint32_t kMaximumChannels = 8;

    BuiltInEffectAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                           std::unique_ptr<BuiltInEffect> effect);

    std::shared_ptr<AUAudioUnitBusArray> inputBusses() override { return inputs_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputs_; }

    // Prepares the effect for the output format and the frame limit. Throws OSStatusError
    // (kAudioUnitErr_FormatNotSupported) for more than kMaximumChannels channels.
    void allocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;
    bool canProcessInPlace() const override { return true; }
    void reset() override;

    // Global scope, element 0 only. Unknown or read-only identifiers give kAudioUnitErr_InvalidParameter,
    // NaN gives kAudio_ParamError; the effect clamps the rest.
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffsetInFrames) override;
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* value) override;

    BuiltInEffect& effect() { return *effect_; }
    bool movesWhileResting() override;

protected:
    // A value set while the unit does not render: the effect takes it at once.
    void applyParameterChange(AUParameter* parameter, AUParameterAddress address, AUValue value) override;
    // Silence into an effect at rest (or a bypassed one) is skipped; what runs free in it moves on.
    bool kernelCanRest(AUAudioFrameCount frameCount) override;
    void restKernelThrough(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) override;
    // Only the clocks: the bypass and the rest looked at are as movesWhileResting found them.
    void restKernelOn(const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount) override;

private:
    OSStatus renderCycle(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timestamp, AUAudioFrameCount frames,
                         AudioBufferList* output, const AURenderEvent* events, const AURenderPullInputBlock& pull) noexcept;
    void processFrames(float* const* channels, AUAudioFrameCount from, AUAudioFrameCount to) noexcept;
    static OSStatus checkAddress(AudioUnitScope scope, AudioUnitElement element);
    // Writes a parameter (clamped; false for an unknown or read-only id or NaN) as a timed change.
    bool takeParameter(uint32_t id, float value);
    bool isWritable(uint32_t id) const;

    std::unique_ptr<BuiltInEffect> effect_;
    std::shared_ptr<AUAudioUnitBusArray> inputs_, outputs_;
    // Stands in for channels the effect was prepared for but a render call doesn't bring (seldom: resident only
    // once used).
    ZeroedFloats spareChannels_;
    std::atomic<bool> resetRequested_{false};
    bool heardSilence_ = true;  // render thread: the last cycle's output was silence
};
