#pragma once

#include "SXFilterNode.h"
#include "SXPitchShifterAudioUnit.h"
#include "SXPitchShifterDSP.h"

// Shifts the pitch by up to 24 semitones either way; window and crossfade are counted in samples. At shift 0 the
// output is the input delayed by the window.
class SXPitchShifter final : public SXFilterNode<SXPitchShifter, SXPitchShifterAudioUnit, SXPitchShifterDSP> {
public:
    static constexpr const char* subtype = "pshf";
    static constexpr const char* initializerName = "init(_:shift:windowSize:crossfade:)";
    SX_FILTER_NODE_PARAMETER(0, shift, Shift)
    SX_FILTER_NODE_PARAMETER(1, windowSize, WindowSize)
    SX_FILTER_NODE_PARAMETER(2, crossfade, Crossfade)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXPitchShifter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                double shift = defaultShift,
                                                double windowSize = defaultWindowSize,
                                                double crossfade = defaultCrossfade) {
        return build(input, {shift, windowSize, crossfade});
    }
};
