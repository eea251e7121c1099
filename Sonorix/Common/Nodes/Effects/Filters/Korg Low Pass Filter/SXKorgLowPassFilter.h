/*
 * Gives the Korg low-pass kernel its node: the properties forward to the base by address, and make
 * starts the unit with cutoff, resonance and saturation.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXKorgLowPassFilterAudioUnit.h"
#include "SXKorgLowPassFilterDSP.h"

// Korg-35 style low-pass with resonance and loop saturation. The cutoff reaches the module a ten-thousandth of a hertz
// low.
class SXKorgLowPassFilter final
    : public SXFilterNode<SXKorgLowPassFilter, SXKorgLowPassFilterAudioUnit, SXKorgLowPassFilterDSP> {
public:
    static constexpr const char* subtype = "klpf";
    // Used as the function name in the log line that build writes when the unit or its parameter
    // tree is missing.
    static constexpr const char* initializerName = "init(_:cutoffFrequency:resonance:saturation:)";
    SX_FILTER_NODE_PARAMETER(0, cutoffFrequency, CutoffFrequency)
    SX_FILTER_NODE_PARAMETER(1, resonance, Resonance)
    SX_FILTER_NODE_PARAMETER(2, saturation, Saturation)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXKorgLowPassFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                     double cutoffFrequency = defaultCutoffFrequency,
                                                     double resonance = defaultResonance,
                                                     double saturation = defaultSaturation) {
        // Values follow the addresses 0, 1, 2 declared above. build stores them unclamped in the
        // node and sends them to the unit as floats.
        return build(input, {cutoffFrequency, resonance, saturation});
    }
};
