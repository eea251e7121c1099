#pragma once

#include "SXFilterAudioUnit.h"
#include "SXLowPassButterworthFilterDSP.h"

// The unit of SXLowPassButterworthFilter: its kernel's parameter table as its tree, its kernel from
// createLowPassButterworthFilterDSP.
class SXLowPassButterworthFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXLowPassButterworthFilterAudioUnit(const AudioComponentDescription& description,
                                        AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXLowPassButterworthFilterDSP::parameters,
                            createLowPassButterworthFilterDSP) {}
};
