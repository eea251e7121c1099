#pragma once

#include "SXFilterAudioUnit.h"
#include "SXToneFilterDSP.h"

// The unit of SXToneFilter: its kernel's parameter table as its tree, its kernel from createToneFilterDSP.
class SXToneFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXToneFilterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXToneFilterDSP::parameters, createToneFilterDSP) {}
};
