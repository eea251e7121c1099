#pragma once

#include "SXCustomUgen.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXOperation.h"
#include "SXOperationEffectAudioUnit.h"
#include "SXStereoOperation.h"
#include "SXToggleable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// An effect whose sound is a program of the stack language, run once per frame: registers 14 and 15 hold input
// channels 0 and 1, registers 0 ... 13 the 14 parameters, and the values the program leaves are the outputs,
// the topmost for channel 0. The program is compiled when render resources are allocated; one that does not
// compile (logged) never runs, and the effect then passes its input through, as it does when stopped.
// "isStarted" is published by key.
class SXOperationEffect : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXOperationEffectAudioUnit;
    using OperationsClosure = std::function<std::vector<std::shared_ptr<SXOperation>>(
        std::shared_ptr<SXStereoOperation> input, std::vector<std::shared_ptr<SXOperation>> parameters)>;
    using OperationClosure = std::function<std::shared_ptr<SXComputedParameter>(
        std::shared_ptr<SXStereoOperation> input, std::vector<std::shared_ptr<SXOperation>> parameters)>;
    static AudioComponentDescription ComponentDescription();

    SXOperationEffect();
    ~SXOperationEffect() override = default;

    // The unit is instantiated and given the custom words and the program; the input, when given, feeds the
    // effect's next free input bus.
    static std::shared_ptr<SXOperationEffect> make(const std::shared_ptr<SXNode>& input, const std::string& sporth,
                                                   std::vector<std::shared_ptr<SXCustomUgen>> customUgens = {});
    // With 2 channels the second operation's program comes first, so the first's value ends on top (channel 0);
    // otherwise the first operation's program. Too few operations: logged, and the program is empty.
    static std::shared_ptr<SXOperationEffect> make(const std::shared_ptr<SXNode>& input, int channelCount,
                                                   const OperationsClosure& operations);
    // A mono operation's program followed by " dup ", a stereo one's by " swap "; anything else is logged and
    // the program is empty.
    static std::shared_ptr<SXOperationEffect> make(const std::shared_ptr<SXNode>& input,
                                                   const OperationClosure& operation);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXOperationEffectAudioUnit>& internalAU() const { return internalAU_; }
    const std::vector<std::shared_ptr<SXCustomUgen>>& customUgens() const { return customUgens_; }

    // The unit's 14 values; empty without a unit. Writing without a unit does nothing.
    std::vector<double> parameters() const;
    void setParameters(const std::vector<double>& values);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXOperationEffectAudioUnit> internalAU_;
    std::vector<std::shared_ptr<SXCustomUgen>> customUgens_;
};
