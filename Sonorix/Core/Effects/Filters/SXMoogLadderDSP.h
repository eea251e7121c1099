#pragma once

#include "SXSoundpipeFilterDSP.h"

// Four-pole transistor-ladder low-pass with resonance.
class SXMoogLadderDSP final : public SXSoundpipeFilterDSP<sp_moogladder> {
public:
    enum Address : AUParameterAddress { cutoffFrequencyAddress = 0, resonanceAddress = 1, rampDurationAddress = 2 };

    SXMoogLadderDSP();
};

extern "C" SXDSPBase* createMoogLadderDSP(int channelCount, double sampleRate);
