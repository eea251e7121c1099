#pragma once

#include "SXParametricEqualizerFilterDSP.h"

// Second-order high shelf: gain above the corner frequency.
class SXHighShelfParametricEqualizerFilterDSP final : public SXParametricEqualizerFilterDSP<2> {
public:
    enum Address : AUParameterAddress {
        centerFrequencyAddress = 0,
        gainAddress = 1,
        qAddress = 2,
        rampDurationAddress = 3,
    };
};

extern "C" SXDSPBase* createHighShelfParametricEqualizerFilterDSP(int channelCount, double sampleRate);
