/*
 * Binds the high-shelf equaliser kernel to the node template, so that centerFrequency, gain and q
 * are read, set and observed through the base's value array.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXHighShelfParametricEqualizerFilterAudioUnit.h"
#include "SXHighShelfParametricEqualizerFilterDSP.h"

// Second-order high shelf: gain above the corner frequency.
class SXHighShelfParametricEqualizerFilter final
    : public SXFilterNode<SXHighShelfParametricEqualizerFilter, SXHighShelfParametricEqualizerFilterAudioUnit,
                          SXHighShelfParametricEqualizerFilterDSP> {
public:
    // ComponentDescription builds the unit's description from this code, so it must stay distinct
    // from the sibling equalisers' peq0 and peq1.
    static constexpr const char* subtype = "peq2";
    static constexpr const char* initializerName = "init(_:centerFrequency:gain:q:)";
    SX_FILTER_NODE_PARAMETER(0, centerFrequency, CenterFrequency)
    SX_FILTER_NODE_PARAMETER(1, gain, Gain)
    SX_FILTER_NODE_PARAMETER(2, q, Q)

    using SXFilterNode::SXFilterNode;
    // The default arguments come from the kernel's table, so a default changed there also changes
    // what make() starts with.
    static std::shared_ptr<SXHighShelfParametricEqualizerFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                                      double centerFrequency = defaultCenterFrequency,
                                                                      double gain = defaultGain, double q = defaultQ) {
        return build(input, {centerFrequency, gain, q});
    }
};
