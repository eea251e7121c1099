#pragma once

#include "SXFilterAudioUnit.h"
#include "SXDynamicRangeCompressorDSP.h"

// The unit of SXDynamicRangeCompressor: its kernel's parameter table as its tree, its kernel from createDynamicRangeCompressorDSP.
class SXDynamicRangeCompressorAudioUnit final : public SXFilterAudioUnit {
public:
    SXDynamicRangeCompressorAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options)
        : SXFilterAudioUnit(description, options, SXDynamicRangeCompressorDSP::parameters, createDynamicRangeCompressorDSP) {}
};
