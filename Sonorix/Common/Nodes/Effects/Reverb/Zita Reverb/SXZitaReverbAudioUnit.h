#pragma once

#include "SXFilterAudioUnit.h"
#include "SXZitaReverbDSP.h"

// The unit of SXZitaReverb: its kernel's parameter table as its tree, its kernel from createZitaReverbDSP.
class SXZitaReverbAudioUnit final : public SXFilterAudioUnit {
public:
    SXZitaReverbAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXZitaReverbDSP::parameters, createZitaReverbDSP) {}
};
