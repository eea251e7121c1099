#pragma once

#include "SXAmplitudeTrackerDSPKernel.h"
#include "SXEffectAudioUnit.h"

#include <functional>

// The amplitude tracker's unit: no parameters; one input bus, passed through to the output while the kernel
// measures it. Render resources need as many output channels as input channels.
class SXAmplitudeTrackerAudioUnit : public SXEffectAudioUnit {
public:
    ~SXAmplitudeTrackerAudioUnit() override;
    SXAmplitudeTrackerAudioUnit(const AudioComponentDescription& description,
                                AudioComponentInstantiationOptions options);

    float leftAmplitude() const { return kernel_.leftAmplitude(); }
    float rightAmplitude() const { return kernel_.rightAmplitude(); }
    // Takes effect when render resources are next allocated.
    void setHalfPowerPoint(float hertz) { kernel_.setHalfPowerPoint(hertz); }
    void setThreshold(float threshold) { kernel_.setThreshold(threshold); }
    void setMode(int32_t mode) { kernel_.setMode(mode); }
    // Called on the render thread, inside the render call, when the mean level crosses the threshold: it must
    // not block, allocate, lock or do I/O. Any thread may set it at any time (see the kernel).
    void setThresholdCallback(std::function<void(bool)> callback) { kernel_.setThresholdCallback(std::move(callback)); }

    void start() override { kernel_.start(); }
    void stop() override { kernel_.stop(); }
    bool isPlaying() const override { return kernel_.isPlaying(); }
    void setShouldBypassEffect(bool bypass) override;

    void createParameters() override;
    // Throws OSStatusError -10875 (and stays unallocated) when the output's channel count is not the input's.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

private:
    SXAmplitudeTrackerDSPKernel kernel_;
};
