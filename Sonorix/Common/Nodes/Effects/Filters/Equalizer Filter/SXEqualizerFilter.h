/*
 * Declares the equaliser node by binding its unit and kernel types into SXFilterNode, with a gain
 * as third parameter beside the centre frequency and bandwidth.
 */
#pragma once

#include "SXEqualizerFilterAudioUnit.h"
#include "SXEqualizerFilterDSP.h"
#include "SXFilterNode.h"

// Band equaliser: gain at the centre frequency over a bandwidth, unity away from it.
class SXEqualizerFilter final
    : public SXFilterNode<SXEqualizerFilter, SXEqualizerFilterAudioUnit, SXEqualizerFilterDSP> {
public:
    static constexpr const char* subtype = "eqfl";
    static constexpr const char* initializerName = "init(_:centerFrequency:bandwidth:gain:)";
    SX_FILTER_NODE_PARAMETER(0, centerFrequency, CenterFrequency)
    SX_FILTER_NODE_PARAMETER(1, bandwidth, Bandwidth)
    SX_FILTER_NODE_PARAMETER(2, gain, Gain)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXEqualizerFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                   double centerFrequency = defaultCenterFrequency,
                                                   double bandwidth = defaultBandwidth, double gain = defaultGain) {
        // The order here must match the indices above: gain is 2, so it stands third. Called
        // without arguments, make passes a null input and the three defaults.
        return build(input, {centerFrequency, bandwidth, gain});
    }
};
