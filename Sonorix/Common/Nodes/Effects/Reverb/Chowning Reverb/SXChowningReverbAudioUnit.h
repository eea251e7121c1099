#pragma once

#include "SXFilterAudioUnit.h"
#include "SXChowningReverbDSP.h"

// The unit of SXChowningReverb: its kernel's parameter table as its tree, its kernel from createChowningReverbDSP.
class SXChowningReverbAudioUnit final : public SXFilterAudioUnit {
public:
    SXChowningReverbAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXChowningReverbDSP::parameters, createChowningReverbDSP) {}
};
