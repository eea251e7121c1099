#pragma once

#include "SXFilterAudioUnit.h"
#include "SXHighShelfParametricEqualizerFilterDSP.h"

// The unit of SXHighShelfParametricEqualizerFilter: its kernel's parameter table as its tree, its kernel from
// createHighShelfParametricEqualizerFilterDSP.
class SXHighShelfParametricEqualizerFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXHighShelfParametricEqualizerFilterAudioUnit(const AudioComponentDescription& description,
                                                  AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXHighShelfParametricEqualizerFilterDSP::parameters,
                            createHighShelfParametricEqualizerFilterDSP) {}
};
