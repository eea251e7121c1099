#pragma once

#include "SXFilterNode.h"
#include "SXFlatFrequencyResponseReverbAudioUnit.h"
#include "SXFlatFrequencyResponseReverbDSP.h"

// A reverb of one Schroeder all-pass per channel: flat in magnitude, its echoes decaying 60 dB per reverbDuration. The loop duration is fixed when the node is made and takes effect from the unit's first allocation of render resources after that.
class SXFlatFrequencyResponseReverb final : public SXFilterNode<SXFlatFrequencyResponseReverb, SXFlatFrequencyResponseReverbAudioUnit, SXFlatFrequencyResponseReverbDSP> {
public:
    static constexpr const char* subtype = "alps";
    static constexpr const char* initializerName = "init(_:reverbDuration:loopDuration:)";
    SX_FILTER_NODE_PARAMETER(0, reverbDuration, ReverbDuration)
    static constexpr double defaultLoopDuration = 0.1;

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXFlatFrequencyResponseReverb> make(const std::shared_ptr<SXNode>& input = nullptr, double reverbDuration = defaultReverbDuration,
                                                                  double loopDuration = defaultLoopDuration) {
        auto node = build(input, {reverbDuration});
        // Delivered after the input is connected: an allocation that connection causes still uses 0.1 s.
        if (node->internalAU()) node->internalAU()->initializeConstant(float(loopDuration));
        return node;
    }
};
