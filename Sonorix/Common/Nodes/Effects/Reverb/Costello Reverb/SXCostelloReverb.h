#pragma once

#include "SXFilterNode.h"
#include "SXCostelloReverbAudioUnit.h"
#include "SXCostelloReverbDSP.h"

// A stereo reverb of eight modulated delay lines with a feedback amount and a low-pass cutoff; wet only. With one channel, channel 0 feeds both inputs and only channel 0 is written.
class SXCostelloReverb final : public SXFilterNode<SXCostelloReverb, SXCostelloReverbAudioUnit, SXCostelloReverbDSP> {
public:
    static constexpr const char* subtype = "rvsc";
    static constexpr const char* initializerName = "init(_:feedback:cutoffFrequency:)";
    SX_FILTER_NODE_PARAMETER(0, feedback, Feedback)
    SX_FILTER_NODE_PARAMETER(1, cutoffFrequency, CutoffFrequency)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXCostelloReverb> make(const std::shared_ptr<SXNode>& input = nullptr, double feedback = defaultFeedback,
                                                   double cutoffFrequency = defaultCutoffFrequency) {
        return build(input, {feedback, cutoffFrequency});
    }
};
