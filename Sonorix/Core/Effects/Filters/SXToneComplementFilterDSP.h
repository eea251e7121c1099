#pragma once

#include "SXSoundpipeFilterDSP.h"

// First-order high-pass, the tone filter's complement.
class SXToneComplementFilterDSP final : public SXSoundpipeFilterDSP<sp_atone> {
public:
    enum Address : AUParameterAddress { halfPowerPointAddress = 0, rampDurationAddress = 1 };

    SXToneComplementFilterDSP();
};

extern "C" SXDSPBase* createToneComplementFilterDSP(int channelCount, double sampleRate);
