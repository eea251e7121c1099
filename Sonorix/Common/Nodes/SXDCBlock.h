#pragma once

#include "SXDCBlockAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <memory>

// Removes the constant offset from the signal passing through; no parameters. "isStarted" (the unit's state,
// changed by start and stop) is published by key, read-only.
class SXDCBlock : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXDCBlockAudioUnit;
    static AudioComponentDescription ComponentDescription();

    SXDCBlock();
    // Registers and instantiates the unit; the input, when given, feeds the node's next free bus.
    static std::shared_ptr<SXDCBlock> make(const std::shared_ptr<SXNode>& input = nullptr);
    static void registerUnit();

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXDCBlockAudioUnit>& internalAU() const { return internalAU_; }

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXDCBlockAudioUnit> internalAU_;
};
