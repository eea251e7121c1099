#pragma once

#include "SXAmplitudeEnvelopeDSP.h"
#include "SXFilterAudioUnit.h"

// The unit of SXAmplitudeEnvelope: its kernel's parameter table as its tree, its kernel from
// createAmplitudeEnvelopeDSP. Bypassing it stops the kernel, which closes the envelope's gate.
class SXAmplitudeEnvelopeAudioUnit final : public SXFilterAudioUnit {
public:
    SXAmplitudeEnvelopeAudioUnit(const AudioComponentDescription& description,
                                 AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXAmplitudeEnvelopeDSP::parameters, createAmplitudeEnvelopeDSP) {}
};
