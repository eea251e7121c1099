#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Costello reverb: eight modulated delay lines at a lossless junction; one module for the stereo pair, wet only.
class SXCostelloReverbDSP final : public SXSoundpipeFilterDSP<sp_revsc> {
public:
    SXCostelloReverbDSP();

    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"feedback", "Feedback", kAudioUnitParameterUnit_Generic, 0, 1, 0.6},
        {"cutoffFrequency", "Cutoff Frequency", kAudioUnitParameterUnit_Hertz, 12, 20000, 4000},
    }};

private:
    static void apply(sp_revsc*, const float*);
    static const SXFilterModule<sp_revsc> kModule;
};

extern "C" SXDSPBase* createCostelloReverbDSP(int channelCount, double sampleRate);
