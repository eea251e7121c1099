#pragma once

#include "SXFilterAudioUnit.h"
#include "SXHighPassButterworthFilterDSP.h"

// The unit of SXHighPassButterworthFilter: its kernel's parameter table as its tree, its kernel from
// createHighPassButterworthFilterDSP.
class SXHighPassButterworthFilterAudioUnit final : public SXFilterAudioUnit {
public:
    SXHighPassButterworthFilterAudioUnit(const AudioComponentDescription& description,
                                         AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXHighPassButterworthFilterDSP::parameters,
                            createHighPassButterworthFilterDSP) {}
};
