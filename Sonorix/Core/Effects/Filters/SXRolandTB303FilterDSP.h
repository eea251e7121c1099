#pragma once

#include "SXSoundpipeFilterDSP.h"

// Diode-ladder style resonant low-pass with distortion and an asymmetric resonance.
class SXRolandTB303FilterDSP final : public SXSoundpipeFilterDSP<sp_tbvcf> {
public:
    enum Address : AUParameterAddress {
        cutoffFrequencyAddress = 0,
        resonanceAddress = 1,
        distortionAddress = 2,
        resonanceAsymmetryAddress = 3,
        rampDurationAddress = 4
    };

    SXRolandTB303FilterDSP();
};

extern "C" SXDSPBase* createRolandTB303FilterDSP(int channelCount, double sampleRate);
