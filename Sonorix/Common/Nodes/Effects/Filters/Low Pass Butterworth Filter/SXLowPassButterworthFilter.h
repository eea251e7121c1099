/*
 * Exposes the Butterworth low-pass kernel as a node whose single property, cutoffFrequency, sits
 * at address 0.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXLowPassButterworthFilterAudioUnit.h"
#include "SXLowPassButterworthFilterDSP.h"

// Second-order Butterworth low-pass.
class SXLowPassButterworthFilter final
    : public SXFilterNode<SXLowPassButterworthFilter, SXLowPassButterworthFilterAudioUnit,
                          SXLowPassButterworthFilterDSP> {
public:
    static constexpr const char* subtype = "btlp";
    static constexpr const char* initializerName = "init(_:cutoffFrequency:)";
    SX_FILTER_NODE_PARAMETER(0, cutoffFrequency, CutoffFrequency)

    using SXFilterNode::SXFilterNode;
    // Never returns null: when the unit or its parameter tree is missing, build logs it and still
    // returns the node, with the cutoff stored.
    static std::shared_ptr<SXLowPassButterworthFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                            double cutoffFrequency = defaultCutoffFrequency) {
        return build(input, {cutoffFrequency});
    }
};
