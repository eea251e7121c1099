/*
 * Gives the modal resonance kernel its node, with frequency at address 0 and qualityFactor at
 * address 1.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXModalResonanceFilterAudioUnit.h"
#include "SXModalResonanceFilterDSP.h"

// Modal (mass-spring-damper) resonator.
class SXModalResonanceFilter final
    : public SXFilterNode<SXModalResonanceFilter, SXModalResonanceFilterAudioUnit, SXModalResonanceFilterDSP> {
public:
    static constexpr const char* subtype = "modf";
    static constexpr const char* initializerName = "init(_:frequency:qualityFactor:)";
    SX_FILTER_NODE_PARAMETER(0, frequency, Frequency)
    SX_FILTER_NODE_PARAMETER(1, qualityFactor, QualityFactor)

    using SXFilterNode::SXFilterNode;
    // Create nodes here rather than with the inherited constructor, which stores and publishes the
    // values but makes no unit, so start and stop would do nothing.
    static std::shared_ptr<SXModalResonanceFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                        double frequency = defaultFrequency,
                                                        double qualityFactor = defaultQualityFactor) {
        return build(input, {frequency, qualityFactor});
    }
};
