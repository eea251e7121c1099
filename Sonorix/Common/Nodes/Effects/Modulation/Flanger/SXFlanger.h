#pragma once

#include "SXFilterNode.h"
#include "SXFlangerAudioUnit.h"
#include "SXModulatedDelayDSP.h"

// Flanger: each channel through a delay swept by a triangle from 0.01 ms up to at most 10 ms, the right channel
// a quarter cycle after the left, with feedback (which may be negative) and a dry/wet mix.
class SXFlanger final : public SXFilterNode<SXFlanger, SXFlangerAudioUnit, SXFlangerDSP> {
public:
    static constexpr const char* subtype = "flgr";
    static constexpr const char* initializerName = "init(_:frequency:depth:feedback:dryWetMix:)";
    SX_FILTER_NODE_PARAMETER(0, frequency, Frequency)
    SX_FILTER_NODE_PARAMETER(1, depth, Depth)
    SX_FILTER_NODE_PARAMETER(2, feedback, Feedback)
    SX_FILTER_NODE_PARAMETER(3, dryWetMix, DryWetMix)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXFlanger> make(const std::shared_ptr<SXNode>& input = nullptr,
                                           double frequency = defaultFrequency, double depth = defaultDepth,
                                           double feedback = defaultFeedback, double dryWetMix = defaultDryWetMix) {
        return build(input, {frequency, depth, feedback, dryWetMix});
    }
};
