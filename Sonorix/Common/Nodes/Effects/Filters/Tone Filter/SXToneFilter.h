/*
 * Ties a first-order low-pass kernel and its unit into a node with the half-power point as its
 * single parameter; make builds it from a starting value.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXToneFilterAudioUnit.h"
#include "SXToneFilterDSP.h"

// First-order low-pass at a half-power point.
class SXToneFilter final : public SXFilterNode<SXToneFilter, SXToneFilterAudioUnit, SXToneFilterDSP> {
public:
    static constexpr const char* subtype = "tone";
    static constexpr const char* initializerName = "init(_:halfPowerPoint:)";
    SX_FILTER_NODE_PARAMETER(0, halfPowerPoint, HalfPowerPoint)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXToneFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                              double halfPowerPoint = defaultHalfPowerPoint) {
        // The list holds one value per parameter; here that is address 0 alone.
        return build(input, {halfPowerPoint});
    }
};
