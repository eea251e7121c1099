/*
 * Ties a first-order high-pass kernel and its unit into a node whose one parameter, the half-power
 * point, sits at address 0; make builds it from a starting value.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXToneComplementFilterAudioUnit.h"
#include "SXToneComplementFilterDSP.h"

// First-order high-pass, the tone filter's complement.
class SXToneComplementFilter final
    : public SXFilterNode<SXToneComplementFilter, SXToneComplementFilterAudioUnit, SXToneComplementFilterDSP> {
public:
    // Component subtypes are four-character codes, so this has to stay four characters long.
    static constexpr const char* subtype = "aton";
    static constexpr const char* initializerName = "init(_:halfPowerPoint:)";
    SX_FILTER_NODE_PARAMETER(0, halfPowerPoint, HalfPowerPoint)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXToneComplementFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                        double halfPowerPoint = defaultHalfPowerPoint) {
        return build(input, {halfPowerPoint});
    }
};
