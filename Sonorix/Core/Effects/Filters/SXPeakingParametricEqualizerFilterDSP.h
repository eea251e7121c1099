#pragma once

#include "SXParametricEqualizerFilterDSP.h"

// Second-order peaking equaliser: gain at the centre frequency.
class SXPeakingParametricEqualizerFilterDSP final : public SXParametricEqualizerFilterDSP<0> {
public:
    enum Address : AUParameterAddress {
        centerFrequencyAddress = 0,
        gainAddress = 1,
        qAddress = 2,
        rampDurationAddress = 3,
    };
};

extern "C" SXDSPBase* createPeakingParametricEqualizerFilterDSP(int channelCount, double sampleRate);
