#pragma once

#include "AVAudioConnectionPoint.h"
#include "SXInput.h"
#include "SXMixer.h"
#include "SXNode.h"

#include <atomic>
#include <memory>

// A crossfade between two inputs, the first at 1 - balance and the second at balance, made of three mixers.
// The instrument switches its distortion in and out with it: balance 0 is dry, 1 distorted.
class BalanceMixer : public SXNode, public SXInput {
public:
    BalanceMixer();
    static std::shared_ptr<BalanceMixer> make() { return std::make_shared<BalanceMixer>(); }
    // The first input into input1Attenuator, the second into input2Attentuator, then the balance.
    static std::shared_ptr<BalanceMixer> make(const std::shared_ptr<SXNode>& input1,
                                              const std::shared_ptr<SXNode>& input2, double balance);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Connections made to the node land on the first input.
    std::shared_ptr<AVAudioNode> inputNode() const override { return input1Attenuator_->avAudioNode(); }

    const std::shared_ptr<SXMixer>& mixer() const { return mixer_; }
    const std::shared_ptr<SXMixer>& input1Attenuator() const { return input1Attenuator_; }
    const std::shared_ptr<SXMixer>& input2Attentuator() const { return input2Attentuator_; }

    double balance() const { return balance_.load(std::memory_order_relaxed); }
    // Clamped to 0 ... 1, then the attenuators follow; a NaN changes nothing.
    void setBalance(double balance);
    // A flag only; the sound does not change.
    bool isStarted() const { return isStarted_.load(std::memory_order_relaxed); }
    void setIsStarted(bool started) { isStarted_.store(started, std::memory_order_relaxed); }

    // Takes the three mixers out of the engine; the inputs stay.
    void detach() override;

private:
    std::shared_ptr<SXMixer> mixer_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> balance_{0.5};
    std::shared_ptr<SXMixer> input1Attenuator_;
    std::shared_ptr<SXMixer> input2Attentuator_;
    std::atomic<bool> isStarted_{true};
};
