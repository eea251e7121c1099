/*
 * Specialises the shared parametric equaliser as a low shelf through the template argument 1; its
 * parameter ranges and defaults equal the high shelf's.
 */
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

    // The table is a static constant, so it can be handed to the base constructor before this
    // object's own part exists.
    SXLowShelfParametricEqualizerFilterDSP() : SXParametricEqualizerFilterDSP(parameters) {}

    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"cornerFrequency", "Corner Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
        {"gain", "Gain", kAudioUnitParameterUnit_Generic, 0, 10, 1},
        {"q", "Q", kAudioUnitParameterUnit_Generic, 0, 2, 0.707},
    }};
};

extern "C" SXDSPBase* createLowShelfParametricEqualizerFilterDSP(int channelCount, double sampleRate);
