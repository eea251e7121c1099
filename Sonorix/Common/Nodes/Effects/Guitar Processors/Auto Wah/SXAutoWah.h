#pragma once

#include "SXFilterNode.h"
#include "SXAutoWahAudioUnit.h"
#include "SXAutoWahDSP.h"

// Auto-wah: a resonator swept by the input's own level, with a dry/wet mix and an overall level.
class SXAutoWah final : public SXFilterNode<SXAutoWah, SXAutoWahAudioUnit, SXAutoWahDSP> {
public:
    static constexpr const char* subtype = "awah";
    static constexpr const char* initializerName = "init(_:wah:mix:amplitude:)";
    SX_FILTER_NODE_PARAMETER(0, wah, Wah)
    SX_FILTER_NODE_PARAMETER(1, mix, Mix)
    SX_FILTER_NODE_PARAMETER(2, amplitude, Amplitude)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXAutoWah> make(const std::shared_ptr<SXNode>& input = nullptr,
                                           double wah = defaultWah, double mix = defaultMix,
                                           double amplitude = defaultAmplitude) {
        return build(input, {wah, mix, amplitude});
    }
};
