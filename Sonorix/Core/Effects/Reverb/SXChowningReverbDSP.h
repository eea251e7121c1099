#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Chowning reverb: fixed all-passes and combs per channel; no parameters, and the ramp duration changes nothing.
class SXChowningReverbDSP final : public SXSoundpipeFilterDSP<sp_jcrev> {
public:
    SXChowningReverbDSP();

    static constexpr std::array<SXFilterParameter, 0> parameters{{

    }};

private:
    static void apply(sp_jcrev*, const float*);
    static const SXFilterModule<sp_jcrev> kModule;
};

extern "C" SXDSPBase* createChowningReverbDSP(int channelCount, double sampleRate);
