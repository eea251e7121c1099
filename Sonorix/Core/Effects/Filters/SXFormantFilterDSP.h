#pragma once

#include "SXSoundpipeFilterDSP.h"

// Formant filter: an impulse response that rises over the attack and falls over the decay.
class SXFormantFilterDSP final : public SXSoundpipeFilterDSP<sp_fofilt> {
public:
    enum Address : AUParameterAddress {
        centerFrequencyAddress = 0,
        attackDurationAddress = 1,
        decayDurationAddress = 2,
        rampDurationAddress = 3
    };

    SXFormantFilterDSP();
};

extern "C" SXDSPBase* createFormantFilterDSP(int channelCount, double sampleRate);
