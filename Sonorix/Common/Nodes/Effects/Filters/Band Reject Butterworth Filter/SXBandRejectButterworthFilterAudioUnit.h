#pragma once

#include "SXBandRejectButterworthFilterDSP.h"
#include "SXFilterAudioUnit.h"

// The unit of SXBandRejectButterworthFilter: its kernel's parameter table as its tree, its kernel from
// createBandRejectButterworthFilterDSP.
class SXBandRejectButterworthFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXBandRejectButterworthFilterAudioUnit(const AudioComponentDescription& description,
                                           AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXBandRejectButterworthFilterDSP::parameters,
                            createBandRejectButterworthFilterDSP) {}
};
