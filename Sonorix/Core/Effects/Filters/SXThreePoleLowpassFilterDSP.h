#pragma once

#include "SXSoundpipeFilterDSP.h"

// Three-pole resonant low-pass with distortion (distortion comes first in address order).
class SXThreePoleLowpassFilterDSP final : public SXSoundpipeFilterDSP<sp_lpf18> {
public:
    enum Address : AUParameterAddress {
        distortionAddress = 0,
        cutoffFrequencyAddress = 1,
        resonanceAddress = 2,
        rampDurationAddress = 3
    };

    SXThreePoleLowpassFilterDSP();
};

extern "C" SXDSPBase* createThreePoleLowpassFilterDSP(int channelCount, double sampleRate);
