#pragma once

#include "SXEffectAudioUnit.h"
#include "SXFrequencyTrackerDSPKernel.h"

// The frequency tracker's unit: no parameters; one input bus, passed to the output while the kernel tracks it.
// Hop size and peak count take effect when render resources are next allocated.
class SXFrequencyTrackerAudioUnit final : public SXEffectAudioUnit {
public:
    SXFrequencyTrackerAudioUnit(const AudioComponentDescription& description,
                                AudioComponentInstantiationOptions options);
    ~SXFrequencyTrackerAudioUnit() override;

    float amplitude() const { return kernel_.trackedAmplitude(); }
    float frequency() const { return kernel_.trackedFrequency(); }
    // False, keeping the previous value, for a value the tracker cannot work with.
    bool setHopSize(uint32_t hopSize) { return kernel_.setHopSize(hopSize); }
    bool setPeakCount(uint32_t peakCount) { return kernel_.setPeakCount(peakCount); }

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }

    void createParameters() override;
    void allocateRenderResources() override;
    // The tracking module goes with the render resources.
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override { return effectRenderBlock(kernel_); }

    const SXFrequencyTrackerDSPKernel& kernel() const { return kernel_; }

private:
    SXFrequencyTrackerDSPKernel kernel_;
};
