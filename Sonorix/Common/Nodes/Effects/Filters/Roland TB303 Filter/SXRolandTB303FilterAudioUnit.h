#pragma once

#include "SXFilterAudioUnit.h"
#include "SXRolandTB303FilterDSP.h"

// The unit of SXRolandTB303Filter: its kernel's parameter table as its tree, its kernel from
// createRolandTB303FilterDSP.
class SXRolandTB303FilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXRolandTB303FilterAudioUnit(const AudioComponentDescription& description,
                                 AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXRolandTB303FilterDSP::parameters, createRolandTB303FilterDSP) {}
};
