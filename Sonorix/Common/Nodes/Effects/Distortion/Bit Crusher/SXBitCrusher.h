/*
 * Declares the bit crusher node by handing its unit, its kernel and two parameters to
 * SXFilterNode; make passes the starting values on to build.
 */
#pragma once

#include "SXFilterNode.h"
#include "SXBitCrusherAudioUnit.h"
#include "SXBitCrusherDSP.h"

// Bit-depth and sample-rate reduction; sampleRate is the reduced rate, whatever the engine runs at.
class SXBitCrusher final : public SXFilterNode<SXBitCrusher, SXBitCrusherAudioUnit, SXBitCrusherDSP> {
public:
    static constexpr const char* subtype = "btcr";
    static constexpr const char* initializerName = "init(_:bitDepth:sampleRate:)";
    SX_FILTER_NODE_PARAMETER(0, bitDepth, BitDepth)
    SX_FILTER_NODE_PARAMETER(1, sampleRate, SampleRate)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXBitCrusher> make(const std::shared_ptr<SXNode>& input = nullptr,
                                              double bitDepth = defaultBitDepth,
                                              double sampleRate = defaultSampleRate) {
        // The values are listed in the order of the indices above, 0 for bitDepth and 1 for
        // sampleRate; keep the two in step.
        return build(input, {bitDepth, sampleRate});
    }
};
