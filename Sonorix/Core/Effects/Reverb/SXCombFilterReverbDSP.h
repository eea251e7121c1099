#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Comb-filter reverb: one Schroeder comb per channel, its loop time fixed at init; the reverberation time reaches the module unclamped (the module floors it at 0).
class SXCombFilterReverbDSP final : public SXSoundpipeFilterDSP<sp_comb> {
public:
    SXCombFilterReverbDSP();

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"reverbDuration", "Reverb Duration (Seconds)", kAudioUnitParameterUnit_Seconds, 0, 10, 1},
    }};

private:
    static void apply(sp_comb*, const float*);
    static const SXFilterModule<sp_comb> kModule;
};

extern "C" SXDSPBase* createCombFilterReverbDSP(int channelCount, double sampleRate);
