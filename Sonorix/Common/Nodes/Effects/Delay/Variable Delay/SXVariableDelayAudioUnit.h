#pragma once

#include "SXFilterAudioUnit.h"
#include "SXVariableDelayDSP.h"

// The unit of SXVariableDelay: its kernel's parameter table as its tree, its kernel from createVariableDelayDSP.
class SXVariableDelayAudioUnit final : public SXFilterAudioUnit {
public:
    SXVariableDelayAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXVariableDelayDSP::parameters, createVariableDelayDSP) {}
};
