#pragma once

#include "SXFilterNode.h"
#include "SXChowningReverbAudioUnit.h"
#include "SXChowningReverbDSP.h"

// A fixed reverb of all-passes and combs per channel, with no settings; its decay is set in samples, so it lengthens at lower rates.
class SXChowningReverb final : public SXFilterNode<SXChowningReverb, SXChowningReverbAudioUnit, SXChowningReverbDSP> {
public:
    static constexpr const char* subtype = "jcrv";
    static constexpr const char* initializerName = "init(_:)";

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXChowningReverb> make(const std::shared_ptr<SXNode>& input = nullptr) {
        return build(input, {});
    }
};
