#pragma once

#include "SXFrequencyTrackerAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <cstdint>
#include <memory>

// Passes its input unchanged and, while started, tracks its pitch and amplitude. The readings come from one
// tracker fed the channels interleaved, so the node reports the unit's frequency times the channel count of the
// framework's format and its amplitude divided by it (right for identical channels). Before its first analysis
// the tracker reports 100 Hz. Both read 0 without a unit, and once a stopped node has rendered.
class SXFrequencyTracker final : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXFrequencyTrackerAudioUnit;
    static AudioComponentDescription ComponentDescription();  // aufx/ptrk/Snrx

    SXFrequencyTracker() = default;
    // Registers and instantiates the unit, feeds it the input (when given) and hands it the peak count, then the
    // hop size, for its next allocation. A hop (64 ... 4096, twice it a power of two) or peak count (1 ... 100)
    // the tracker cannot work with is refused with a log line, and the default kept.
    static std::shared_ptr<SXFrequencyTracker> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                    int64_t hopSize = 4096, int64_t peakCount = 20);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXFrequencyTrackerAudioUnit>& internalAU() const { return internalAU_; }

    double frequency() const;
    double amplitude() const;

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXFrequencyTrackerAudioUnit> internalAU_;
};
