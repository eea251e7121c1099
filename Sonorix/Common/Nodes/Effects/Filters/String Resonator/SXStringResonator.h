/*
 * Ties a tuned feedback-delay kernel and its unit into a node with two parameters, the fundamental
 * at address 0 and the feedback at address 1; make builds it from starting values.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXStringResonatorAudioUnit.h"
#include "SXStringResonatorDSP.h"

// String resonator: a delay loop tuned to a fundamental with feedback.
class SXStringResonator final
    : public SXFilterNode<SXStringResonator, SXStringResonatorAudioUnit, SXStringResonatorDSP> {
public:
    static constexpr const char* subtype = "stre";
    static constexpr const char* initializerName = "init(_:fundamentalFrequency:feedback:)";
    SX_FILTER_NODE_PARAMETER(0, fundamentalFrequency, FundamentalFrequency)
    SX_FILTER_NODE_PARAMETER(1, feedback, Feedback)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXStringResonator> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                   double fundamentalFrequency = defaultFundamentalFrequency,
                                                   double feedback = defaultFeedback) {
        // Read by position: both are doubles, so the compiler would not notice the two being
        // swapped.
        return build(input, {fundamentalFrequency, feedback});
    }
};
