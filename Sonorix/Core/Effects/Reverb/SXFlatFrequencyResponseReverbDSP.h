#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Flat-frequency-response reverb: one Schroeder all-pass per channel, its loop time fixed at init.
class SXFlatFrequencyResponseReverbDSP final : public SXSoundpipeFilterDSP<sp_allpass> {
public:
    SXFlatFrequencyResponseReverbDSP();

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"reverbDuration", "Reverb Duration (Seconds)", kAudioUnitParameterUnit_Seconds, 0, 10, 0.5},
    }};

private:
    static void apply(sp_allpass*, const float*);
    static const SXFilterModule<sp_allpass> kModule;
};

extern "C" SXDSPBase* createFlatFrequencyResponseReverbDSP(int channelCount, double sampleRate);
