#include "SXDryWetMixer.h"

#include "AVAudioEngine.h"
#include "ClosedRange.h"

#include <algorithm>

SXDryWetMixer::SXDryWetMixer()
    : mixer_(SXMixer::make()), input1Attenuator_(SXMixer::make()), input2Attentuator_(SXMixer::make()) {
    setAvAudioNode(mixer_->avAudioNode());
    mixer_->connectInput(input1Attenuator_);
    mixer_->connectInput(input2Attentuator_);
    input1Attenuator_->setVolume(1 - balance_);
    input2Attentuator_->setVolume(balance_);
}

std::shared_ptr<SXDryWetMixer> SXDryWetMixer::make(const std::shared_ptr<SXNode>& dry,
                                                   const std::shared_ptr<SXNode>& wet, double balance) {
    auto node = make();
    node->input1Attenuator_->connectInput(dry);
    node->input2Attentuator_->connectInput(wet);
    node->setBalance(balance);
    return node;
}

void SXDryWetMixer::setBalance(double balance) {
    balance_ = ClosedRange<double>{0, 1}.clamp(balance);  // not a number: the first input only
    input1Attenuator_->setVolume(1 - balance_);
    input2Attentuator_->setVolume(balance_);
}

void SXDryWetMixer::detach() {
    for (auto& m : {mixer_, input1Attenuator_, input2Attentuator_}) {
        auto node = m->avAudioNode();
        if (node->engine()) node->engine()->detach(node);
    }
}
