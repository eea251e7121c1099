#pragma once

#include "SXFilterAudioUnit.h"
#include "SXModulatedDelayDSP.h"

// The unit of SXChorus: the chorus table as its tree, and the chorus mode after the ramp duration's address; its
// kernel is made without render resources.
class SXChorusAudioUnit final : public SXFilterAudioUnit {
public:
    SXChorusAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXModulatedDelayDSP::chorusParameters, createChorusDSP,
                            SXModulatedDelayDSP::chorusModeParameters) {}
};
