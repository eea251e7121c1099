#include "AVAudioMixerNode.h"

#include "AVAudioEngine.h"

AVAudioNodeBus AVAudioMixerNode::nextAvailableInputBus() const {
    auto engine = this->engine();
    if (!engine) return 0;
    auto self = std::const_pointer_cast<AVAudioNode>(shared_from_this());
    for (AVAudioNodeBus bus = 0;; ++bus)
        if (!engine->inputConnectionPoint(self, bus)) return bus;
}

std::shared_ptr<AVAudioMixingDestination> AVAudioMixerNode::inputSettings(AVAudioNodeBus bus) {
    std::lock_guard lock(settingsMutex_);
    auto& entry = settings_[bus];
    if (!entry) entry = std::make_shared<AVAudioMixingDestination>(shared_from_this(), bus);
    return entry;
}

void AVAudioMixerNode::growInputs(AVAudioNodeBus count) {
    AVAudioNodeBus current = inputCount_.load();
    while (count > current && !inputCount_.compare_exchange_weak(current, count)) {}
}
