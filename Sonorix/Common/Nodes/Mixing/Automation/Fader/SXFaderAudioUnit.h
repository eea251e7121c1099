#pragma once

#include "SXAudioUnitBase.h"

// The fader's unit: seven parameters, in address order "leftGain", "rightGain" (bounds from SXFader's gain range
// when the unit is made), "taper", "skew", "offset", "flipStereo", "mixToMono"; all writable, readable and rampable.
// The ranges inform hosts and controls only: the kernel clamps nothing but the skew.
class SXFaderAudioUnit : public SXAudioUnitBase {
public:
    SXFaderAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }
};
