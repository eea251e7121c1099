#include "SXReverb.h"

SXReverb::SXReverb(double dryWetMix) : SXNode(AVAudioUnitReverb::make(), true), dryWetMix_(dryWetMix) {
    reverbAU_ = std::static_pointer_cast<AVAudioUnitReverb>(avAudioUnit());
    reverbAU_->setWetDryMix(float(dryWetMix) * 100.0f);
    publish("dryWetMix", this, &SXReverb::dryWetMix, &SXReverb::setDryWetMix);
    publish("isStarted", this, &SXReverb::isStarted, &SXReverb::setIsStarted);
}

std::shared_ptr<SXReverb> SXReverb::make(const std::shared_ptr<SXNode>& input, double dryWetMix) {
    auto node = std::make_shared<SXReverb>(dryWetMix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXReverb::setDryWetMix(double mix) {
    // Not a number counts as 0, like any value at or below 0.
    const double stored = mix > 0 ? (mix > 1 ? 1.0 : mix) : 0.0;
    dryWetMix_.store(stored, std::memory_order_relaxed);
    reverbAU_->setWetDryMix(float(stored) * 100.0f);
    didChangeValue("dryWetMix");
}

void SXReverb::setIsStarted(bool started) {
    isStarted_.store(started, std::memory_order_relaxed);
    didChangeValue("isStarted");
}

void SXReverb::start() {
    if (isStarted()) return;
    setDryWetMix(lastKnownMix());
    setIsStarted(true);
}

void SXReverb::stop() {
    if (!isStarted()) return;
    setLastKnownMix(dryWetMix());
    setDryWetMix(0);
    setIsStarted(false);
}
