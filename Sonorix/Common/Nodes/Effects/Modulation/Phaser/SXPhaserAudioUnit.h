#pragma once

#include "SXFilterAudioUnit.h"
#include "SXPhaserDSP.h"

// The unit of SXPhaser: its kernel's parameter table as its tree, its kernel from createPhaserDSP.
class SXPhaserAudioUnit final : public SXFilterAudioUnit {
public:
    SXPhaserAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXPhaserDSP::parameters, createPhaserDSP) {}
};
