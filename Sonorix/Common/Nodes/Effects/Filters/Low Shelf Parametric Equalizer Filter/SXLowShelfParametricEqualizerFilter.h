/*
 * Binds the low-shelf equaliser kernel to the node template; the frequency property is called
 * cornerFrequency here, where the high-shelf and peaking nodes have centerFrequency.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXLowShelfParametricEqualizerFilterAudioUnit.h"
#include "SXLowShelfParametricEqualizerFilterDSP.h"

// Second-order low shelf: gain below the corner frequency.
class SXLowShelfParametricEqualizerFilter final
    : public SXFilterNode<SXLowShelfParametricEqualizerFilter, SXLowShelfParametricEqualizerFilterAudioUnit,
                          SXLowShelfParametricEqualizerFilterDSP> {
public:
    static constexpr const char* subtype = "peq1";
    static constexpr const char* initializerName = "init(_:cornerFrequency:gain:q:)";
    // The number is the index into the kernel's table and must match its order. An index past the
    // table's end fails to compile, because the range and default are constant expressions.
    SX_FILTER_NODE_PARAMETER(0, cornerFrequency, CornerFrequency)
    SX_FILTER_NODE_PARAMETER(1, gain, Gain)
    SX_FILTER_NODE_PARAMETER(2, q, Q)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXLowShelfParametricEqualizerFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                                     double cornerFrequency = defaultCornerFrequency,
                                                                     double gain = defaultGain, double q = defaultQ) {
        // Same order as the addresses above: cornerFrequency 0, gain 1, q 2.
        return build(input, {cornerFrequency, gain, q});
    }
};
