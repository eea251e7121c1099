#pragma once

#include "SXFilterAudioUnit.h"
#include "SXTanhDistortionDSP.h"

// The unit of SXTanhDistortion: its kernel's parameter table as its tree, its kernel from createTanhDistortionDSP.
class SXTanhDistortionAudioUnit final : public SXFilterAudioUnit {
public:
    SXTanhDistortionAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXTanhDistortionDSP::parameters, createTanhDistortionDSP) {}
};
