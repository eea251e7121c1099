/*
 * Specialises the shared parametric equaliser for mode 0 by supplying its own address names and
 * parameter table.
 */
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

    // The table is static, so it already exists when the base constructor takes it; the base
    // accepts exactly three rows, read as fc, v and q.
    SXPeakingParametricEqualizerFilterDSP() : SXParametricEqualizerFilterDSP(parameters) {}

    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"centerFrequency", "Center Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
        {"gain", "Gain", kAudioUnitParameterUnit_Generic, 0, 10, 1},
        {"q", "Q", kAudioUnitParameterUnit_Generic, 0, 2, 0.707},
    }};
};

extern "C" SXDSPBase* createPeakingParametricEqualizerFilterDSP(int channelCount, double sampleRate);
