/*
 * Ties a three-pole low-pass kernel and its unit into a node with three parameters at addresses 0
 * to 2; make hands their starting values to build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXThreePoleLowpassFilterAudioUnit.h"
#include "SXThreePoleLowpassFilterDSP.h"

// Three-pole resonant low-pass with distortion (distortion comes first in address order).
class SXThreePoleLowpassFilter final
    : public SXFilterNode<SXThreePoleLowpassFilter, SXThreePoleLowpassFilterAudioUnit, SXThreePoleLowpassFilterDSP> {
public:
    static constexpr const char* subtype = "lp18";
    static constexpr const char* initializerName = "init(_:distortion:cutoffFrequency:resonance:)";
    SX_FILTER_NODE_PARAMETER(0, distortion, Distortion)
    SX_FILTER_NODE_PARAMETER(1, cutoffFrequency, CutoffFrequency)
    SX_FILTER_NODE_PARAMETER(2, resonance, Resonance)

    using SXFilterNode::SXFilterNode;
    // Distortion leads here, unlike in SXRolandTB303Filter::make, where the cutoff does:
    // make(input, 1000) passes a distortion of 1000 and leaves the cutoff at its default.
    static std::shared_ptr<SXThreePoleLowpassFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                          double distortion = defaultDistortion,
                                                          double cutoffFrequency = defaultCutoffFrequency,
                                                          double resonance = defaultResonance) {
        return build(input, {distortion, cutoffFrequency, resonance});
    }
};
