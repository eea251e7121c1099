#pragma once

#include "SXParametricEqualizerFilterDSP.h"

// Second-order low shelf: gain below the corner frequency.
class SXLowShelfParametricEqualizerFilterDSP final : public SXParametricEqualizerFilterDSP<1> {
public:
    enum Address : AUParameterAddress {
        cornerFrequencyAddress = 0,
        gainAddress = 1,
        qAddress = 2,
        rampDurationAddress = 3,
    };
};

extern "C" SXDSPBase* createLowShelfParametricEqualizerFilterDSP(int channelCount, double sampleRate);
