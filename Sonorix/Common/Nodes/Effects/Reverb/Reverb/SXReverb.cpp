#include "SXReverb.h"

SXReverb::SXReverb(double dryWetMix) : SXNode(AVAudioUnitReverb::make(), true), dryWetMix_(dryWetMix) {
    reverbAU_ = std::static_pointer_cast<AVAudioUnitReverb>(avAudioUnit());
    reverbAU_->setWetDryMix(float(dryWetMix) * 100.0f);
    publish<double>("dryWetMix", [this] { return dryWetMix_; }, [this](double mix) { setDryWetMix(mix); });
    publish<bool>("isStarted", [this] { return isStarted_; }, [this](bool started) { setIsStarted(started); });
}

std::shared_ptr<SXReverb> SXReverb::make(const std::shared_ptr<SXNode>& input, double dryWetMix) {
    auto node = std::make_shared<SXReverb>(dryWetMix);
    if (input) input->connect(node->nextInput());
    return node;
}

void SXReverb::setDryWetMix(double mix) {
    // Not a number counts as 0, like any value at or below 0.
    dryWetMix_ = mix > 0 ? (mix > 1 ? 1.0 : mix) : 0.0;
    reverbAU_->setWetDryMix(float(dryWetMix_) * 100.0f);
    didChangeValue("dryWetMix");
}

void SXReverb::setIsStarted(bool started) {
    isStarted_ = started;
    didChangeValue("isStarted");
}

void SXReverb::start() {
    if (isStarted_) return;
    setDryWetMix(lastKnownMix_);
    setIsStarted(true);
}

void SXReverb::stop() {
    if (!isStarted_) return;
    lastKnownMix_ = dryWetMix_;
    setDryWetMix(0);
    setIsStarted(false);
}
