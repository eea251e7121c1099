#pragma once

#include "SXFilterAudioUnit.h"
#include "SXToneComplementFilterDSP.h"

// The unit of SXToneComplementFilter: its kernel's parameter table as its tree, its kernel from
// createToneComplementFilterDSP.
class SXToneComplementFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXToneComplementFilterAudioUnit(const AudioComponentDescription& description,
                                    AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXToneComplementFilterDSP::parameters,
                            createToneComplementFilterDSP) {}
};
