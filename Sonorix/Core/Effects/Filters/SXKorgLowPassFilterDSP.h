#pragma once

#include "SXSoundpipeFilterDSP.h"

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
};

extern "C" SXDSPBase* createKorgLowPassFilterDSP(int channelCount, double sampleRate);
