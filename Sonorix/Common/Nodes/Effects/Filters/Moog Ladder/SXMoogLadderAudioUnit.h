#pragma once

#include "SXFilterAudioUnit.h"
#include "SXMoogLadderDSP.h"

// The unit of SXMoogLadder: its kernel's parameter table as its tree, its kernel from createMoogLadderDSP.
class SXMoogLadderAudioUnit final : public SXFilterAudioUnit {
public:
    SXMoogLadderAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXMoogLadderDSP::parameters, createMoogLadderDSP) {}
};
