#pragma once

#include "SXSoundpipeFilterDSP.h"

// Two-pole resonator around a centre frequency with a bandwidth.
class SXResonantFilterDSP final : public SXSoundpipeFilterDSP<sp_reson> {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, bandwidthAddress = 1, rampDurationAddress = 2 };

    SXResonantFilterDSP();
};

extern "C" SXDSPBase* createResonantFilterDSP(int channelCount, double sampleRate);
