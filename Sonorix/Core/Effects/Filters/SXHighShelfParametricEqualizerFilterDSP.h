/*
 * Specialises the shared parametric equaliser as a high shelf: the template argument 2 sets it
 * apart from the low shelf, which passes 1.
 */
#pragma once

#include "SXParametricEqualizerFilterDSP.h"

// Second-order high shelf: gain above the corner frequency.
class SXHighShelfParametricEqualizerFilterDSP final : public SXParametricEqualizerFilterDSP<2> {
public:
    enum Address : AUParameterAddress {
        // Named for a centre, this address holds the corner frequency, the slot the low shelf
        // calls cornerFrequencyAddress.
        centerFrequencyAddress = 0,
        gainAddress = 1,
        qAddress = 2,
        rampDurationAddress = 3,
    };

    SXHighShelfParametricEqualizerFilterDSP() : SXParametricEqualizerFilterDSP(parameters) {}

    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"centerFrequency", "Corner Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
        {"gain", "Gain", kAudioUnitParameterUnit_Generic, 0, 10, 1},
        {"q", "Q", kAudioUnitParameterUnit_Generic, 0, 2, 0.707},
    }};
};

extern "C" SXDSPBase* createHighShelfParametricEqualizerFilterDSP(int channelCount, double sampleRate);
