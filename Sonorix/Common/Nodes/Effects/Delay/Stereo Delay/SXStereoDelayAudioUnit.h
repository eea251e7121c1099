#pragma once

#include "SXFilterAudioUnit.h"
#include "SXStereoDelayDSP.h"

// The unit of SXStereoDelay: its kernel's parameter table as its tree, its kernel from createStereoDelayDSP.
class SXStereoDelayAudioUnit final : public SXFilterAudioUnit {
public:
    SXStereoDelayAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXStereoDelayDSP::parameters, createStereoDelayDSP) {}
};
