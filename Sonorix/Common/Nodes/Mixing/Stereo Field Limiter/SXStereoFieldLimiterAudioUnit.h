#pragma once

#include "SXFilterAudioUnit.h"
#include "SXStereoFieldLimiterDSP.h"

// The unit of SXStereoFieldLimiter: one parameter, "amount", its kernel from createStereoFieldLimiterDSP.
class SXStereoFieldLimiterAudioUnit final : public SXFilterAudioUnit {
public:
    SXStereoFieldLimiterAudioUnit(const AudioComponentDescription& description,
                                  AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXStereoFieldLimiterDSP::parameters, createStereoFieldLimiterDSP) {}
};
