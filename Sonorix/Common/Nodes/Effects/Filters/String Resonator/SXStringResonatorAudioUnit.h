#pragma once

#include "SXFilterAudioUnit.h"
#include "SXStringResonatorDSP.h"

// The unit of SXStringResonator: its kernel's parameter table as its tree, its kernel from createStringResonatorDSP.
class SXStringResonatorAudioUnit final : public SXFilterAudioUnit {
public:
    SXStringResonatorAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXStringResonatorDSP::parameters, createStringResonatorDSP) {}
};
