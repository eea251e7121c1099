#pragma once

#include "SXFilterNode.h"
#include "SXVariableDelayAudioUnit.h"
#include "SXVariableDelayDSP.h"

// A delay with a continuously variable time (0 ... 10 s) and feedback; the output is the delayed signal alone.
class SXVariableDelay final : public SXFilterNode<SXVariableDelay, SXVariableDelayAudioUnit, SXVariableDelayDSP> {
public:
    static constexpr const char* subtype = "vdla";
    static constexpr const char* initializerName = "init(_:time:feedback:maximumDelayTime:)";
    SX_FILTER_NODE_PARAMETER(0, time, Time)
    SX_FILTER_NODE_PARAMETER(1, feedback, Feedback)
    static constexpr double defaultMaximumDelayTime = 5;

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXVariableDelay> make(const std::shared_ptr<SXNode>& input = nullptr, double time = defaultTime, double feedback = defaultFeedback,
                                                 double maximumDelayTime = defaultMaximumDelayTime) {
        // The line always holds the longest time the parameter allows; the maximum given here changes nothing.
        (void)maximumDelayTime;
        return build(input, {time, feedback});
    }
};
