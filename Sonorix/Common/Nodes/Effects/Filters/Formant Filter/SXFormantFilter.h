/*
 * Wires the formant kernel into the shared filter node: three table parameters become typed
 * properties, and make hands their starting values to build, which creates the unit and sends
 * them.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXFormantFilterAudioUnit.h"
#include "SXFormantFilterDSP.h"

// Formant filter: an impulse response that rises over the attack and falls over the decay.
class SXFormantFilter final : public SXFilterNode<SXFormantFilter, SXFormantFilterAudioUnit, SXFormantFilterDSP> {
public:
    static constexpr const char* subtype = "fofi";
    static constexpr const char* initializerName = "init(_:centerFrequency:attackDuration:decayDuration:)";
    SX_FILTER_NODE_PARAMETER(0, centerFrequency, CenterFrequency)
    SX_FILTER_NODE_PARAMETER(1, attackDuration, AttackDuration)
    SX_FILTER_NODE_PARAMETER(2, decayDuration, DecayDuration)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXFormantFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                 double centerFrequency = defaultCenterFrequency,
                                                 double attackDuration = defaultAttackDuration,
                                                 double decayDuration = defaultDecayDuration) {
        // The list is in address order because build sends entry p to address p: centerFrequency
        // 0, attackDuration 1, decayDuration 2. Swapping two would still compile and give each the
        // other's value.
        return build(input, {centerFrequency, attackDuration, decayDuration});
    }
};
