/*
 * Ties the diode-ladder kernel and its unit into a node with four parameters at addresses 0 to 3;
 * make hands their starting values to the inherited build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXRolandTB303FilterAudioUnit.h"
#include "SXRolandTB303FilterDSP.h"

// Diode-ladder style resonant low-pass with distortion and an asymmetric resonance.
class SXRolandTB303Filter final
    : public SXFilterNode<SXRolandTB303Filter, SXRolandTB303FilterAudioUnit, SXRolandTB303FilterDSP> {
public:
    static constexpr const char* subtype = "tb3f";
    static constexpr const char* initializerName = "init(_:cutoffFrequency:resonance:distortion:resonanceAsymmetry:)";
    SX_FILTER_NODE_PARAMETER(0, cutoffFrequency, CutoffFrequency)
    SX_FILTER_NODE_PARAMETER(1, resonance, Resonance)
    SX_FILTER_NODE_PARAMETER(2, distortion, Distortion)
    SX_FILTER_NODE_PARAMETER(3, resonanceAsymmetry, ResonanceAsymmetry)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXRolandTB303Filter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                     double cutoffFrequency = defaultCutoffFrequency,
                                                     double resonance = defaultResonance,
                                                     double distortion = defaultDistortion,
                                                     double resonanceAsymmetry = defaultResonanceAsymmetry) {
        // Four doubles in a row: a swapped pair would still compile and start, say, the distortion
        // with the resonance's value. The order is that of addresses 0 to 3: cutoff, resonance,
        // distortion, asymmetry.
        return build(input, {cutoffFrequency, resonance, distortion, resonanceAsymmetry});
    }
};
