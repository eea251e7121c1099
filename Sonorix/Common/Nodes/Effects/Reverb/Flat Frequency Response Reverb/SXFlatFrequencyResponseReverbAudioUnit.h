#pragma once

#include "SXFilterAudioUnit.h"
#include "SXFlatFrequencyResponseReverbDSP.h"

// The unit of SXFlatFrequencyResponseReverb: its kernel's parameter table as its tree, its kernel from createFlatFrequencyResponseReverbDSP.
class SXFlatFrequencyResponseReverbAudioUnit final : public SXFilterAudioUnit {
public:
    SXFlatFrequencyResponseReverbAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXFlatFrequencyResponseReverbDSP::parameters, createFlatFrequencyResponseReverbDSP) {}
};
