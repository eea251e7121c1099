#pragma once

#include "SXFilterAudioUnit.h"
#include "SXBitCrusherDSP.h"

// The unit of SXBitCrusher: its kernel's parameter table as its tree, its kernel from createBitCrusherDSP.
class SXBitCrusherAudioUnit final : public SXFilterAudioUnit {
public:
    SXBitCrusherAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXBitCrusherDSP::parameters, createBitCrusherDSP) {}
};
