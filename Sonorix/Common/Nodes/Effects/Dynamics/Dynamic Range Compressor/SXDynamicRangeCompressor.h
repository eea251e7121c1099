#pragma once

#include "SXFilterNode.h"
#include "SXDynamicRangeCompressorAudioUnit.h"
#include "SXDynamicRangeCompressorDSP.h"

// Feed-forward compressor with ratio, threshold (dB), attack and release (seconds) that reports how much it
// compresses; a ratio below 1 expands.
class SXDynamicRangeCompressor final : public SXFilterNode<SXDynamicRangeCompressor, SXDynamicRangeCompressorAudioUnit, SXDynamicRangeCompressorDSP> {
public:
    static constexpr const char* subtype = "cpsr";
    static constexpr const char* initializerName = "init(_:ratio:threshold:attackDuration:releaseDuration:)";
    SX_FILTER_NODE_PARAMETER(0, ratio, Ratio)
    SX_FILTER_NODE_PARAMETER(1, threshold, Threshold)
    SX_FILTER_NODE_PARAMETER(2, attackDuration, AttackDuration)
    SX_FILTER_NODE_PARAMETER(3, releaseDuration, ReleaseDuration)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXDynamicRangeCompressor> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                          double ratio = defaultRatio,
                                                          double threshold = defaultThreshold,
                                                          double attackDuration = defaultAttackDuration,
                                                          double releaseDuration = defaultReleaseDuration) {
        return build(input, {ratio, threshold, attackDuration, releaseDuration});
    }

    // The mean |input - output| of the latest render call, per sample and channel; 0 without a unit.
    double compressionAmount() const {
        return internalAU() ? internalAU()->parameterWithAddress(SXDynamicRangeCompressorDSP::compressionAmountAddress)
                            : 0.0;
    }
};
