#pragma once

#include "SXFilterAudioUnit.h"
#include "SXCombFilterReverbDSP.h"

// The unit of SXCombFilterReverb: its kernel's parameter table as its tree, its kernel from createCombFilterReverbDSP.
class SXCombFilterReverbAudioUnit final : public SXFilterAudioUnit {
public:
    SXCombFilterReverbAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXCombFilterReverbDSP::parameters, createCombFilterReverbDSP) {}
};
