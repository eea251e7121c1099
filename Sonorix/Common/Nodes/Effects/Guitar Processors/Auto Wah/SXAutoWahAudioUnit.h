#pragma once

#include "SXFilterAudioUnit.h"
#include "SXAutoWahDSP.h"

// The unit of SXAutoWah: its kernel's parameter table as its tree, its kernel from createAutoWahDSP.
class SXAutoWahAudioUnit final : public SXFilterAudioUnit {
public:
    SXAutoWahAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXAutoWahDSP::parameters, createAutoWahDSP) {}
};
