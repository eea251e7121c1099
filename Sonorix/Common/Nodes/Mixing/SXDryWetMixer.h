#pragma once

#include "AVAudioConnectionPoint.h"
#include "SXInput.h"
#include "SXMixer.h"
#include "SXNode.h"

#include <atomic>
#include <memory>

// A linear crossfade between two inputs: the first (dry) at 1 - balance, the second (wet) at balance.
// "balance" and "isStarted" are published by key.
class SXDryWetMixer : public SXNode, public SXInput {
public:
    SXDryWetMixer();
    static std::shared_ptr<SXDryWetMixer> make() { return std::make_shared<SXDryWetMixer>(); }
    static std::shared_ptr<SXDryWetMixer> make(const std::shared_ptr<SXNode>& dry, const std::shared_ptr<SXNode>& wet,
                                               double balance);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Connections made to the mixer land on the first (dry) input.
    std::shared_ptr<AVAudioNode> inputNode() const override { return input1Attenuator_->avAudioNode(); }
    AVAudioConnectionPoint dryInput() const { return {input1Attenuator_->avAudioNode(), 0}; }
    AVAudioConnectionPoint wetInput() const { return {input2Attentuator_->avAudioNode(), 0}; }

    const std::shared_ptr<SXMixer>& mixer() const { return mixer_; }
    const std::shared_ptr<SXMixer>& input1Attenuator() const { return input1Attenuator_; }
    const std::shared_ptr<SXMixer>& input2Attentuator() const { return input2Attentuator_; }

    double balance() const { return balance_.load(std::memory_order_relaxed); }
    // Clamped to 0 ... 1.
    void setBalance(double balance);
    // A flag only; the sound does not change.
    bool isStarted() const { return isStarted_.load(std::memory_order_relaxed); }
    void setIsStarted(bool started);

    // Takes the three mixers out of the engine; the inputs stay.
    void detach() override;

private:
    std::shared_ptr<SXMixer> mixer_;
    std::atomic<double> balance_{0.5};  // set from whatever thread changes it and read from others
    std::shared_ptr<SXMixer> input1Attenuator_;
    std::shared_ptr<SXMixer> input2Attentuator_;
    std::atomic<bool> isStarted_{true};
};
