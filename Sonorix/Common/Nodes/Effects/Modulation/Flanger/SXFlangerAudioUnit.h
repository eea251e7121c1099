#pragma once

#include "SXFilterAudioUnit.h"
#include "SXModulatedDelayDSP.h"

// The unit of SXFlanger: the flanger table as its tree; its kernel is made without render resources.
class SXFlangerAudioUnit final : public SXFilterAudioUnit {
public:
    SXFlangerAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXModulatedDelayDSP::flangerParameters, createFlangerDSP) {}
};
