#pragma once

#include "SXFilterAudioUnit.h"
#include "SXPitchShifterDSP.h"

// The unit of SXPitchShifter: its kernel's parameter table as its tree, its kernel from createPitchShifterDSP.
class SXPitchShifterAudioUnit final : public SXFilterAudioUnit {
public:
    SXPitchShifterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXPitchShifterDSP::parameters, createPitchShifterDSP) {}
};
