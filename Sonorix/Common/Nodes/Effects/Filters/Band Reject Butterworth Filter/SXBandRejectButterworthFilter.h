/*
 * Declares the band-reject node, which takes the same two parameters as the band-pass one in the
 * same order and differs in its subtype and in the unit and kernel types it binds.
 */
#pragma once

#include "SXBandRejectButterworthFilterAudioUnit.h"
#include "SXBandRejectButterworthFilterDSP.h"
#include "SXFilterNode.h"

// Second-order Butterworth band-reject.
class SXBandRejectButterworthFilter final
    : public SXFilterNode<SXBandRejectButterworthFilter, SXBandRejectButterworthFilterAudioUnit,
                          SXBandRejectButterworthFilterDSP> {
public:
    static constexpr const char* subtype = "btbr";
    static constexpr const char* initializerName = "init(_:centerFrequency:bandwidth:)";
    SX_FILTER_NODE_PARAMETER(0, centerFrequency, CenterFrequency)
    SX_FILTER_NODE_PARAMETER(1, bandwidth, Bandwidth)

    using SXFilterNode::SXFilterNode;
    // Both frequencies are plain doubles, so swapped arguments would compile unnoticed;
    // centerFrequency goes first, matching index 0 above.
    static std::shared_ptr<SXBandRejectButterworthFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                               double centerFrequency = defaultCenterFrequency,
                                                               double bandwidth = defaultBandwidth) {
        return build(input, {centerFrequency, bandwidth});
    }
};
