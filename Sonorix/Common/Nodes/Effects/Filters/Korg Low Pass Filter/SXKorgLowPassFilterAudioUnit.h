#pragma once

#include "SXFilterAudioUnit.h"
#include "SXKorgLowPassFilterDSP.h"

// The unit of SXKorgLowPassFilter: its kernel's parameter table as its tree, its kernel from
// createKorgLowPassFilterDSP.
class SXKorgLowPassFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXKorgLowPassFilterAudioUnit(const AudioComponentDescription& description,
                                 AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXKorgLowPassFilterDSP::parameters, createKorgLowPassFilterDSP) {}
};
