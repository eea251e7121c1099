/*
 * Feeds each input through its own attenuator into one summing mixer, whose node is the output.
 * The two gains add up to 1: a balance of 0.25 gives 0.75 and 0.25.
 */
#include "BalanceMixer.h"

#include "SXManager.h"

#include <algorithm>
#include <cmath>

BalanceMixer::BalanceMixer()
    : mixer_(SXMixer::make()), input1Attenuator_(SXMixer::make()), input2Attentuator_(SXMixer::make()) {
    setAvAudioNode(mixer_->avAudioNode());
    mixer_->connectInput(input1Attenuator_);
    mixer_->connectInput(input2Attentuator_);
    input1Attenuator_->setVolume(1 - balance());
    input2Attentuator_->setVolume(balance());
}

std::shared_ptr<BalanceMixer> BalanceMixer::make(const std::shared_ptr<SXNode>& input1,
                                                 const std::shared_ptr<SXNode>& input2, double balance) {
    // The constructor has already set both gains to 0.5; the balance asked for replaces them once
    // both inputs are connected.
    auto node = make();
    node->input1Attenuator_->connectInput(input1);
    node->input2Attentuator_->connectInput(input2);
    node->setBalance(balance);
    return node;
}

void BalanceMixer::setBalance(double balance) {
    // std::clamp would let a NaN through, to be stored and reach both gains.
    if (std::isnan(balance)) return;
    const double stored = std::clamp(balance, 0.0, 1.0);
    balance_.store(stored, std::memory_order_relaxed);
    input1Attenuator_->setVolume(1 - stored);
    input2Attentuator_->setVolume(stored);
}

void BalanceMixer::detach() {
    SXManager::detach({mixer_->avAudioNode(), input1Attenuator_->avAudioNode(), input2Attentuator_->avAudioNode()});
}
