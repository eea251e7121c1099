/*
 * Binds the peaking equaliser kernel to the node template, which keeps centerFrequency, gain and q
 * and passes changes to the unit.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXPeakingParametricEqualizerFilterAudioUnit.h"
#include "SXPeakingParametricEqualizerFilterDSP.h"

// Second-order peaking equaliser: gain at the centre frequency.
class SXPeakingParametricEqualizerFilter final
    : public SXFilterNode<SXPeakingParametricEqualizerFilter, SXPeakingParametricEqualizerFilterAudioUnit,
                          SXPeakingParametricEqualizerFilterDSP> {
public:
    // Part of the component description under which build registers and then instantiates the
    // unit, so both steps see the same code.
    static constexpr const char* subtype = "peq0";
    static constexpr const char* initializerName = "init(_:centerFrequency:gain:q:)";
    SX_FILTER_NODE_PARAMETER(0, centerFrequency, CenterFrequency)
    SX_FILTER_NODE_PARAMETER(1, gain, Gain)
    SX_FILTER_NODE_PARAMETER(2, q, Q)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXPeakingParametricEqualizerFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                                    double centerFrequency = defaultCenterFrequency,
                                                                    double gain = defaultGain, double q = defaultQ) {
        // Address order again: make(input, 1000, 2) sends 1000 to address 0, 2 to address 1 and
        // the table's default q to address 2.
        return build(input, {centerFrequency, gain, q});
    }
};
