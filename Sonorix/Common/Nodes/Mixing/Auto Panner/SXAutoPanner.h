#pragma once

#include "SXAutoPannerAudioUnit.h"
#include "SXAutoPannerDSP.h"
#include "SXFilterNode.h"
#include "SXTable.h"
#include "SXUnitWaveform.h"

#include <memory>

// Moves a stereo signal between left and right: a table oscillator at `frequency` sweeps the pan position over
// -depth ... depth (table values 0 ... 1). Frequency and depth are used as given, without clamping. The table is
// copied into the unit when the node is made; an empty one is refused with a log line, and the node then passes
// its input as it does stopped.
class SXAutoPanner final : public SXFilterNode<SXAutoPanner, SXAutoPannerAudioUnit, SXAutoPannerDSP> {
public:
    static constexpr const char* subtype = "apan";
    static constexpr const char* initializerName = "init(_:frequency:depth:waveform:)";
    SX_FILTER_NODE_PARAMETER(0, frequency, Frequency)
    SX_FILTER_NODE_PARAMETER(1, depth, Depth)

    using SXFilterNode::SXFilterNode;
    static std::shared_ptr<SXAutoPanner> make(const std::shared_ptr<SXNode>& input = nullptr,
                                              double frequency = defaultFrequency, double depth = defaultDepth,
                                              const std::shared_ptr<SXTable>& waveform = std::make_shared<SXTable>(
                                                  SXTableType::positiveSine, 0.0f, 4096)) {
        auto node = build(input, {frequency, depth});
        node->waveform_ = waveform;
        if (node->internalAU()) SXUnitWaveform::handOver(*node->internalAU(), waveform.get());
        return node;
    }

    // The table given when the node was made.
    const std::shared_ptr<SXTable>& waveform() const { return waveform_; }

private:
    std::shared_ptr<SXTable> waveform_;
};
