/*
 * Exposes the Butterworth high-pass kernel as a node with one property, cutoffFrequency, at
 * address 0; make passes its starting value on to build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXHighPassButterworthFilterAudioUnit.h"
#include "SXHighPassButterworthFilterDSP.h"

// Second-order Butterworth high-pass.
class SXHighPassButterworthFilter final
    : public SXFilterNode<SXHighPassButterworthFilter, SXHighPassButterworthFilterAudioUnit,
                          SXHighPassButterworthFilterDSP> {
public:
    static constexpr const char* subtype = "bthp";
    static constexpr const char* initializerName = "init(_:cutoffFrequency:)";
    SX_FILTER_NODE_PARAMETER(0, cutoffFrequency, CutoffFrequency)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXHighPassButterworthFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                             double cutoffFrequency = defaultCutoffFrequency) {
        // The braces fill the one-element Values array; if the kernel's table grew, an entry
        // without a value here would start at 0.
        return build(input, {cutoffFrequency});
    }
};
