#pragma once

#include "SXFilterAudioUnit.h"
#include "SXThreePoleLowpassFilterDSP.h"

// The unit of SXThreePoleLowpassFilter: its kernel's parameter table as its tree, its kernel from
// createThreePoleLowpassFilterDSP.
class SXThreePoleLowpassFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXThreePoleLowpassFilterAudioUnit(const AudioComponentDescription& description,
                                      AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXThreePoleLowpassFilterDSP::parameters,
                            createThreePoleLowpassFilterDSP) {}
};
