#pragma once

#include "SXFilterAudioUnit.h"
#include "SXModalResonanceFilterDSP.h"

// The unit of SXModalResonanceFilter: its kernel's parameter table as its tree, its kernel from
// createModalResonanceFilterDSP.
class SXModalResonanceFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXModalResonanceFilterAudioUnit(const AudioComponentDescription& description,
                                    AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXModalResonanceFilterDSP::parameters,
                            createModalResonanceFilterDSP) {}
};
