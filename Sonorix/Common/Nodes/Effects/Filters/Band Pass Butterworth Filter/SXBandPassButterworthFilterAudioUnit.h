#pragma once

#include "SXBandPassButterworthFilterDSP.h"
#include "SXFilterAudioUnit.h"

// The unit of SXBandPassButterworthFilter: its kernel's parameter table as its tree, its kernel from
// createBandPassButterworthFilterDSP.
class SXBandPassButterworthFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXBandPassButterworthFilterAudioUnit(const AudioComponentDescription& description,
                                         AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXBandPassButterworthFilterDSP::parameters,
                            createBandPassButterworthFilterDSP) {}
};
