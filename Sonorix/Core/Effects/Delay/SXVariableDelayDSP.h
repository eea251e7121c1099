#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Variable delay: the input delayed by a ramped time (at most 10 s) with feedback, delayed signal only.
class SXVariableDelayDSP final : public SXSoundpipeFilterDSP<sp_vdelay> {
public:
    SXVariableDelayDSP();

    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"time", "Delay time (Seconds)", kAudioUnitParameterUnit_Seconds, 0, 10, 0},
        {"feedback", "Feedback (%)", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    }};

private:
    static void apply(sp_vdelay*, const float*);
    static const SXFilterModule<sp_vdelay> kModule;
};

extern "C" SXDSPBase* createVariableDelayDSP(int channelCount, double sampleRate);
