/*
 * Declares the two-pole resonator kernel, its two-row parameter table and its factory.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Two-pole resonator around a centre frequency with a bandwidth.
class SXResonantFilterDSP final : public SXSoundpipeFilterDSP<sp_reson> {
public:
    // The first two addresses equal the rows of parameters and the indices apply reads, so
    // reordering one means reordering all three.
    enum Address : AUParameterAddress { frequencyAddress = 0, bandwidthAddress = 1, rampDurationAddress = 2 };

    SXResonantFilterDSP();

    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"frequency", "Center frequency of the filter, or frequency position of the peak response.", kAudioUnitParameterUnit_Hertz, 100, 20000, 4000},
        {"bandwidth", "Bandwidth of the filter.", kAudioUnitParameterUnit_Hertz, 0, 10000, 1000},
    }};

private:
    static void apply(sp_reson*, const float*);
    static const SXFilterModule<sp_reson> kModule;
};

extern "C" SXDSPBase* createResonantFilterDSP(int channelCount, double sampleRate);
