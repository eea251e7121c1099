#pragma once

#include "SXEffectAudioUnit.h"
#include "SXRhinoGuitarProcessorDSPKernel.h"

#include <memory>

// The guitar-amp processor's unit, of the older kind: it holds its kernel as a member, pulls its input through
// its own input bus and turns every parameter change into a ramp once render resources are allocated.
class SXRhinoGuitarProcessorAudioUnit : public SXEffectAudioUnit {
public:
    ~SXRhinoGuitarProcessorAudioUnit() override;
    SXRhinoGuitarProcessorAudioUnit(const AudioComponentDescription& description,
                                    AudioComponentInstantiationOptions options);

    void createParameters() override;

    // Straight to the kernel: clamped and set at once, without a ramp.
    float preGain() const { return value(SXRhinoGuitarProcessorDSPKernel::preGainAddress); }
    void setPreGain(float v) { kernel_.setPreGain(v); }
    float postGain() const { return value(SXRhinoGuitarProcessorDSPKernel::postGainAddress); }
    void setPostGain(float v) { kernel_.setPostGain(v); }
    float lowGain() const { return value(SXRhinoGuitarProcessorDSPKernel::lowGainAddress); }
    void setLowGain(float v) { kernel_.setLowGain(v); }
    float midGain() const { return value(SXRhinoGuitarProcessorDSPKernel::midGainAddress); }
    void setMidGain(float v) { kernel_.setMidGain(v); }
    float highGain() const { return value(SXRhinoGuitarProcessorDSPKernel::highGainAddress); }
    void setHighGain(float v) { kernel_.setHighGain(v); }
    float distortion() const { return value(SXRhinoGuitarProcessorDSPKernel::distortionAddress); }
    void setDistortion(float v) { kernel_.setDistortion(v); }

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isStarted(); }
    bool isSetUp() const override { return kernel_.isResetted(); }
    bool shouldBypassEffect() const override { return !isPlaying(); }
    void setShouldBypassEffect(bool bypass) override;

    // The base's reset, then the kernel forgets the signal it took, in order with its other changes: at once while
    // the unit does not render, else at the start of its next cycle.
    void reset() override;
    // Fails with -10875 when the output and input channel counts differ; the unit then does not render.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    const SXRhinoGuitarProcessorDSPKernel& kernel() const { return kernel_; }

private:
    float value(AUParameterAddress address) const { return kernel_.getParameter(address); }

    SXRhinoGuitarProcessorDSPKernel kernel_;
};
