/*
 * Crossfades with three mixers: two attenuators, one for each input, feed a third that sums them.
 * The balance exists only as the attenuators' volumes, which setBalance rewrites together so that
 * they add up to 1.
 */
#include "SXDryWetMixer.h"

#include "AVAudioEngine.h"
#include "ClosedRange.h"

#include <algorithm>

SXDryWetMixer::SXDryWetMixer()
    : mixer_(SXMixer::make()), input1Attenuator_(SXMixer::make()), input2Attentuator_(SXMixer::make()) {
    // The summing mixer's platform node serves as this node's own, so whatever connects to this
    // output receives the finished mix.
    setAvAudioNode(mixer_->avAudioNode());
    mixer_->connectInput(input1Attenuator_);
    mixer_->connectInput(input2Attentuator_);
    input1Attenuator_->setVolume(1 - balance());
    input2Attentuator_->setVolume(balance());
    publish("balance", this, &SXDryWetMixer::balance, &SXDryWetMixer::setBalance);
    publish("isStarted", this, &SXDryWetMixer::isStarted, &SXDryWetMixer::setIsStarted);
}

std::shared_ptr<SXDryWetMixer> SXDryWetMixer::make(const std::shared_ptr<SXNode>& dry,
                                                   const std::shared_ptr<SXNode>& wet, double balance) {
    auto node = make();
    // A null dry or wet is ignored by connectInput, which leaves that side without a source.
    node->input1Attenuator_->connectInput(dry);
    node->input2Attentuator_->connectInput(wet);
    // Replaces the 0.5 / 0.5 split from the constructor; 0.25 gives dry 0.75 and wet 0.25.
    node->setBalance(balance);
    return node;
}

void SXDryWetMixer::setBalance(double balance) {
    const double stored = ClosedRange<double>{0, 1}.clamp(balance);  // not a number: the first input only
    balance_.store(stored, std::memory_order_relaxed);
    input1Attenuator_->setVolume(1 - stored);
    input2Attentuator_->setVolume(stored);
    didChangeValue("balance");
}

void SXDryWetMixer::setIsStarted(bool started) {
    isStarted_.store(started, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXDryWetMixer::detach() {
    // The list holds copies of the shared pointers, so the members stay set after leaving the
    // engine.
    for (auto& m : {mixer_, input1Attenuator_, input2Attentuator_}) {
        auto node = m->avAudioNode();
        if (node->engine()) node->engine()->detach(node);
    }
}
