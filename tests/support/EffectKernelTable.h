#pragma once

#include "SXChowningReverbDSP.h"
#include "SXCombFilterReverbDSP.h"
#include "SXCostelloReverbDSP.h"
#include "SXFlatFrequencyResponseReverbDSP.h"
#include "SXPhaserDSP.h"
#include "SXVariableDelayDSP.h"
#include "SXZitaReverbDSP.h"

#include <span>
#include <string>
#include <vector>

// The delay, phaser and reverb kernels built on the filter family's kernel: factory, parameter table, and whether
// one module object serves the first two channels as a stereo pair.
struct EffectKernelMember {
    std::string name;
    SXDSPBase* (*create)(int channelCount, double sampleRate);
    std::span<const SXFilterParameter> parameters;
    bool pair;
};

inline const std::vector<EffectKernelMember>& effectKernelMembers() {
    static const std::vector<EffectKernelMember> members = {
        {"VariableDelay", createVariableDelayDSP, SXVariableDelayDSP::parameters, false},
        {"Phaser", createPhaserDSP, SXPhaserDSP::parameters, true},
        {"ZitaReverb", createZitaReverbDSP, SXZitaReverbDSP::parameters, true},
        {"CostelloReverb", createCostelloReverbDSP, SXCostelloReverbDSP::parameters, true},
        {"FlatFrequencyResponseReverb", createFlatFrequencyResponseReverbDSP,
         SXFlatFrequencyResponseReverbDSP::parameters, false},
        {"CombFilterReverb", createCombFilterReverbDSP, SXCombFilterReverbDSP::parameters, false},
        {"ChowningReverb", createChowningReverbDSP, SXChowningReverbDSP::parameters, false},
    };
    return members;
}
