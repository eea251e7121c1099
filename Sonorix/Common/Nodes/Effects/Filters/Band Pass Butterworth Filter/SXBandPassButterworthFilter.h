/*
 * Declares the band-pass node, described by a centre frequency and a bandwidth, by binding its
 * unit and kernel types into SXFilterNode; make supplies the input and the starting values.
 */
#pragma once

#include "SXBandPassButterworthFilterAudioUnit.h"
#include "SXBandPassButterworthFilterDSP.h"
#include "SXFilterNode.h"

// Second-order Butterworth band-pass.
class SXBandPassButterworthFilter final
    : public SXFilterNode<SXBandPassButterworthFilter, SXBandPassButterworthFilterAudioUnit,
                          SXBandPassButterworthFilterDSP> {
public:
    static constexpr const char* subtype = "btbp";
    static constexpr const char* initializerName = "init(_:centerFrequency:bandwidth:)";
    // Indices follow the order of the values in make's list: centerFrequency is 0 and comes first,
    // bandwidth is 1. Change both together.
    SX_FILTER_NODE_PARAMETER(0, centerFrequency, CenterFrequency)
    SX_FILTER_NODE_PARAMETER(1, bandwidth, Bandwidth)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXBandPassButterworthFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                             double centerFrequency = defaultCenterFrequency,
                                                             double bandwidth = defaultBandwidth) {
        return build(input, {centerFrequency, bandwidth});
    }
};
