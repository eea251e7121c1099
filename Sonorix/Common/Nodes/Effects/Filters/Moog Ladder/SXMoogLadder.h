/*
 * Gives the ladder kernel its node, with cutoffFrequency and resonance forwarded by address to the
 * base.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXMoogLadderAudioUnit.h"
#include "SXMoogLadderDSP.h"

// Four-pole transistor-ladder low-pass with resonance.
class SXMoogLadder final : public SXFilterNode<SXMoogLadder, SXMoogLadderAudioUnit, SXMoogLadderDSP> {
public:
    static constexpr const char* subtype = "mgld";
    static constexpr const char* initializerName = "init(_:cutoffFrequency:resonance:)";
    SX_FILTER_NODE_PARAMETER(0, cutoffFrequency, CutoffFrequency)
    SX_FILTER_NODE_PARAMETER(1, resonance, Resonance)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXMoogLadder> make(const std::shared_ptr<SXNode>& input = nullptr,
                                              double cutoffFrequency = defaultCutoffFrequency,
                                              double resonance = defaultResonance) {
        // Two values for addresses 0 and 1; the base takes the next number, 2, as the ramp
        // duration's address, so a third parameter would move it to 3.
        return build(input, {cutoffFrequency, resonance});
    }
};
