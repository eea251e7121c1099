#pragma once

#include "SXFilterNode.h"
#include "SXStereoFieldLimiterAudioUnit.h"
#include "SXStereoFieldLimiterDSP.h"

// Narrows the stereo image by mixing each side with a share of the other: amount 0 passes, 1 gives both sides
// the mono sum at half level. The amount is used as given, also outside 0 ... 1 (2 swaps the sides, a negative
// amount widens). Stopped, the node passes its input.
class SXStereoFieldLimiter final
    : public SXFilterNode<SXStereoFieldLimiter, SXStereoFieldLimiterAudioUnit, SXStereoFieldLimiterDSP> {
public:
    static constexpr const char* subtype = "sflm";
    static constexpr const char* initializerName = "init(_:amount:)";
    SX_FILTER_NODE_PARAMETER(0, amount, Amount)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXStereoFieldLimiter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                      double amount = defaultAmount) {
        return build(input, {amount});
    }
};
