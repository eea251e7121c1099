#pragma once

#include "SXFilterAudioUnit.h"
#include "SXFormantFilterDSP.h"

// The unit of SXFormantFilter: its kernel's parameter table as its tree, its kernel from createFormantFilterDSP.
class SXFormantFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXFormantFilterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXFormantFilterDSP::parameters, createFormantFilterDSP) {}
};
