/*
 * Ties a resonator kernel and its audio unit into a node with two parameters, frequency at address
 * 0 and bandwidth at address 1; make hands their starting values to build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXResonantFilterAudioUnit.h"
#include "SXResonantFilterDSP.h"

// Two-pole resonator around a centre frequency with a bandwidth.
class SXResonantFilter final : public SXFilterNode<SXResonantFilter, SXResonantFilterAudioUnit, SXResonantFilterDSP> {
public:
    static constexpr const char* subtype = "resn";
    static constexpr const char* initializerName = "init(_:frequency:bandwidth:)";
    SX_FILTER_NODE_PARAMETER(0, frequency, Frequency)
    SX_FILTER_NODE_PARAMETER(1, bandwidth, Bandwidth)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXResonantFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                  double frequency = defaultFrequency,
                                                  double bandwidth = defaultBandwidth) {
        // Values go by position, so this order must stay that of the addresses above.
        return build(input, {frequency, bandwidth});
    }
};
