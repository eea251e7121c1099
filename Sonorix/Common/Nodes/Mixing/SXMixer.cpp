#include "SXMixer.h"

#include "SXInputConnection.h"
#include "SXManager.h"

#include <algorithm>
#include <cmath>

SXMixer::SXMixer() : SXNode(std::shared_ptr<AVAudioNode>(AVAudioMixerNode::make()), true) {
    mixerAU_ = std::static_pointer_cast<AVAudioMixerNode>(avAudioNode());
}

std::shared_ptr<SXMixer> SXMixer::make(const std::vector<std::shared_ptr<SXNode>>& inputs) {
    auto mixer = make();
    for (auto& input : inputs)
        if (input) mixer->connectInput(input);
    return mixer;
}

void SXMixer::setVolume(double volume) {
    volume_ = volume > 0 ? volume : 0.0;  // also keeps a NaN out of the render
    mixerAU_->setOutputVolume(float(volume_));
}

void SXMixer::setPan(double pan) {
    pan_ = std::isnan(pan) ? 0.0 : std::clamp(pan, -1.0, 1.0);
    mixerAU_->setPan(float(pan_));
}

void SXMixer::start() {
    if (!isStarted()) setVolume(lastKnownVolume_);
}

void SXMixer::stop() {
    if (!isStarted()) return;
    lastKnownVolume_ = volume_;
    setVolume(0);
}

void SXMixer::connectInput(const std::shared_ptr<SXNode>& input, std::optional<int> bus) {
    if (!input) return;
    input->connect(sharedInput(), bus ? *bus : nextInput()->bus());
}

void SXMixer::detach() {
    if (mixerAU_->engine()) SXManager::detach({mixerAU_});
}
