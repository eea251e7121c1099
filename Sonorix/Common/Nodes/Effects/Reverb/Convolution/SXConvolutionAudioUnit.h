#pragma once

#include "SXConvolutionDSP.h"
#include "SXFilterAudioUnit.h"

// The unit of SXConvolution: an empty parameter tree, its kernel from createConvolutionDSP. The node reaches the
// kernel's response and engines through the base's setupAudioFileTable, setPartitionLength and
// initConvolutionEngine.
class SXConvolutionAudioUnit final : public SXFilterAudioUnit {
public:
    SXConvolutionAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, {}, createConvolutionDSP) {}
};
