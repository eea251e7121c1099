#pragma once

#include "SXSoundpipeFilterDSP.h"

// Modal (mass-spring-damper) resonator.
class SXModalResonanceFilterDSP final : public SXSoundpipeFilterDSP<sp_mode> {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, qualityFactorAddress = 1, rampDurationAddress = 2 };

    SXModalResonanceFilterDSP();
};

extern "C" SXDSPBase* createModalResonanceFilterDSP(int channelCount, double sampleRate);
