#pragma once

#include "SXAudioUnitBase.h"

// The tremolo's unit: "frequency" (address 0, 0 ... 100 Hz, 10 at creation) and "depth" (address 1, 0 ... 1,
// 1 at creation). Address 2, the kernel's ramp duration in seconds, is reached by address only.
class SXTremoloAudioUnit : public SXAudioUnitBase {
public:
    SXTremoloAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }
};
