#pragma once

#include "SXFilterAudioUnit.h"
#include "SXResonantFilterDSP.h"

// The unit of SXResonantFilter: its kernel's parameter table as its tree, its kernel from createResonantFilterDSP.
class SXResonantFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXResonantFilterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXResonantFilterDSP::parameters, createResonantFilterDSP) {}
};
