/*
 * Declares the audio unit that supplies the DC blocking kernel.
 */
#pragma once

#include "SXAudioUnitBase.h"

// The DC blocker's unit: no parameters.
class SXDCBlockAudioUnit : public SXAudioUnitBase {
public:
    SXDCBlockAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    // The kernel reads each input sample before writing its output, so a channel's two buffers may
    // be one.
    bool canProcessInPlace() const override { return true; }
};
