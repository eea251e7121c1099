#pragma once

#include "SXAudioUnitBase.h"

// The panner's unit: one parameter "pan" (address 0, -1 ... 1, 0 at creation). The ramp duration (address 1)
// is reached by address only.
class SXPannerAudioUnit : public SXAudioUnitBase {
public:
    SXPannerAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }

    // Mirrors of what the node last wrote; the kernel holds the values that sound.
    double pan() const { return pan_; }
    void setPan(double pan) { pan_ = pan; }
    double rampDuration() const { return rampDuration_; }
    void setRampDuration(double seconds) { rampDuration_ = seconds; }

private:
    double pan_ = 0;
    double rampDuration_ = 0;
};
