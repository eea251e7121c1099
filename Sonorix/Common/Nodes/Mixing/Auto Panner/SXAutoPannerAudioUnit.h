#pragma once

#include "SXAutoPannerDSP.h"
#include "SXFilterAudioUnit.h"

// The unit of SXAutoPanner: "frequency" and "depth", its kernel from createAutoPannerDSP.
class SXAutoPannerAudioUnit final : public SXFilterAudioUnit {
public:
    SXAutoPannerAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXAutoPannerDSP::parameters, createAutoPannerDSP) {}
};
