#pragma once

#include "SXFilterAudioUnit.h"
#include "SXCostelloReverbDSP.h"

// The unit of SXCostelloReverb: its kernel's parameter table as its tree, its kernel from createCostelloReverbDSP.
class SXCostelloReverbAudioUnit final : public SXFilterAudioUnit {
public:
    SXCostelloReverbAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXCostelloReverbDSP::parameters, createCostelloReverbDSP) {}
};
