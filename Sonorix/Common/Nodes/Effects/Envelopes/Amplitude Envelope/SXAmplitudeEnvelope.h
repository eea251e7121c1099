#pragma once

#include "SXAmplitudeEnvelopeAudioUnit.h"
#include "SXAmplitudeEnvelopeDSP.h"
#include "SXFilterNode.h"

// A gated amplifier: start opens the envelope (attack, decay, sustain), stop closes it (release). A new node
// reports isStarted but stays silent until start; bypassing it releases instead of passing the input through.
class SXAmplitudeEnvelope final
    : public SXFilterNode<SXAmplitudeEnvelope, SXAmplitudeEnvelopeAudioUnit, SXAmplitudeEnvelopeDSP> {
public:
    static constexpr const char* subtype = "adsr";
    static constexpr const char* initializerName = "init(_:attackDuration:decayDuration:sustainLevel:releaseDuration:)";
    SX_FILTER_NODE_PARAMETER(0, attackDuration, AttackDuration)
    SX_FILTER_NODE_PARAMETER(1, decayDuration, DecayDuration)
    SX_FILTER_NODE_PARAMETER(2, sustainLevel, SustainLevel)
    SX_FILTER_NODE_PARAMETER(3, releaseDuration, ReleaseDuration)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXAmplitudeEnvelope> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                     double attackDuration = defaultAttackDuration,
                                                     double decayDuration = defaultDecayDuration,
                                                     double sustainLevel = defaultSustainLevel,
                                                     double releaseDuration = defaultReleaseDuration) {
        return build(input, {attackDuration, decayDuration, sustainLevel, releaseDuration});
    }
};
