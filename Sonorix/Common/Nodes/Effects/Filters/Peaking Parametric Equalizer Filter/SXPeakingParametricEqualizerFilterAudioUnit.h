#pragma once

#include "SXFilterAudioUnit.h"
#include "SXPeakingParametricEqualizerFilterDSP.h"

// The unit of SXPeakingParametricEqualizerFilter: its kernel's parameter table as its tree, its kernel from
// createPeakingParametricEqualizerFilterDSP.
class SXPeakingParametricEqualizerFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXPeakingParametricEqualizerFilterAudioUnit(const AudioComponentDescription& description,
                                                AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXPeakingParametricEqualizerFilterDSP::parameters,
                            createPeakingParametricEqualizerFilterDSP) {}
};
