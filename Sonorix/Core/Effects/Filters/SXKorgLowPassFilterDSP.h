#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Korg-35 style low-pass with resonance and loop saturation. The cutoff reaches the module a ten-thousandth of a hertz
// low.
class SXKorgLowPassFilterDSP final : public SXSoundpipeFilterDSP<sp_wpkorg35> {
public:
    enum Address : AUParameterAddress {
        cutoffFrequencyAddress = 0,
        resonanceAddress = 1,
        saturationAddress = 2,
        rampDurationAddress = 3
    };

    SXKorgLowPassFilterDSP();

    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"cutoffFrequency", "Filter cutoff", kAudioUnitParameterUnit_Hertz, 0, 22050, 1000},
        {"resonance", "Filter resonance (should be between 0-2)", kAudioUnitParameterUnit_Generic, 0, 2, 1.0},
        {"saturation", "Filter saturation.", kAudioUnitParameterUnit_Generic, 0, 10, 0.0},
    }};

private:
    static void apply(sp_wpkorg35*, const float*);
    static const SXFilterModule<sp_wpkorg35> kModule;
};

extern "C" SXDSPBase* createKorgLowPassFilterDSP(int channelCount, double sampleRate);
