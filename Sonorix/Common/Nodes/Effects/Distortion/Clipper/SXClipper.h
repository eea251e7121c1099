/*
 * Declares the clipping node on top of SXFilterNode, which gets the unit, the kernel and one
 * parameter; make forwards to build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXClipperAudioUnit.h"
#include "SXClipperDSP.h"

// Clips its input at a threshold, softly inside it.
class SXClipper final : public SXFilterNode<SXClipper, SXClipperAudioUnit, SXClipperDSP> {
public:
    static constexpr const char* subtype = "clip";
    static constexpr const char* initializerName = "init(_:limit:)";
    SX_FILTER_NODE_PARAMETER(0, limit, Limit)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXClipper> make(const std::shared_ptr<SXNode>& input = nullptr,
                                           double limit = defaultLimit) {
        // One value, for the single parameter at index 0.
        return build(input, {limit});
    }
};
