#pragma once

#include "SXBalancerAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <memory>

// Scales its input so that its level follows a comparator's. The input feeds bus 0 and the comparator bus 1; the
// comparator keeps feeding whatever else it feeds. It renders once both are connected. Stopped, the input passes
// unchanged (the comparator is still pulled).
class SXBalancer final : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXBalancerAudioUnit;
    static AudioComponentDescription ComponentDescription();  // aumx/blnc/Snrx

    SXBalancer() = default;
    static std::shared_ptr<SXBalancer> make(const std::shared_ptr<SXNode>& input,
                                            const std::shared_ptr<SXNode>& comparator);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXBalancerAudioUnit>& internalAU() const { return internalAU_; }

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXBalancerAudioUnit> internalAU_;
};
