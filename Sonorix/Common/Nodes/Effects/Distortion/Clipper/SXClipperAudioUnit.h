#pragma once

#include "SXFilterAudioUnit.h"
#include "SXClipperDSP.h"

// The unit of SXClipper: its kernel's parameter table as its tree, its kernel from createClipperDSP.
class SXClipperAudioUnit final : public SXFilterAudioUnit {
public:
    SXClipperAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXClipperDSP::parameters, createClipperDSP) {}
};
