#pragma once

#include "SXFilterAudioUnit.h"
#include "SXLowShelfParametricEqualizerFilterDSP.h"

// The unit of SXLowShelfParametricEqualizerFilter: its kernel's parameter table as its tree, its kernel from
// createLowShelfParametricEqualizerFilterDSP.
class SXLowShelfParametricEqualizerFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXLowShelfParametricEqualizerFilterAudioUnit(const AudioComponentDescription& description,
                                                 AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXLowShelfParametricEqualizerFilterDSP::parameters,
                            createLowShelfParametricEqualizerFilterDSP) {}
};
