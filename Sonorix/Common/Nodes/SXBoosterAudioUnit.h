#pragma once

#include "SXAudioUnitBase.h"
#include "SXSettings.h"

// The booster's unit: "leftGain" (address 0) and "rightGain" (address 1), both 0 ... 2 and 1 at creation.
// Addresses 2 (ramp duration) and 3 (ramp type) are reached by address only.
class SXBoosterAudioUnit : public SXAudioUnitBase {
public:
    SXBoosterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }

    double rampDuration() const { return rampDuration_; }
    void setRampDuration(double seconds) { rampDuration_ = seconds; }
    SXSettings::RampType rampType() const { return rampType_; }
    void setRampType(SXSettings::RampType type) { rampType_ = type; }

private:
    double rampDuration_ = SXSettings::rampDuration();
    SXSettings::RampType rampType_ = SXSettings::RampType::linear;
};
