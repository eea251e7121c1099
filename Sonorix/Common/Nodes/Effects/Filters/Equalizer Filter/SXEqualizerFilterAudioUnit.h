#pragma once

#include "SXEqualizerFilterDSP.h"
#include "SXFilterAudioUnit.h"

// The unit of SXEqualizerFilter: its kernel's parameter table as its tree, its kernel from createEqualizerFilterDSP.
class SXEqualizerFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXEqualizerFilterAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXEqualizerFilterDSP::parameters, createEqualizerFilterDSP) {}
};
