#include "AVAudioMixerNode.h"

#include "AUEventTimeScope.h"
#include "AVAudioEngine.h"

void AVAudioMixerNode::setOutputVolume(float volume) {
    const auto sampleTime = AUEventTimeScope::current();
    // A queue that is full takes the volume at once rather than losing it.
    if (!sampleTime || !timedVolumes_.push(TimedVolume{*sampleTime, volume}))
        outputVolume_.store(volume, std::memory_order_relaxed);
}

bool AVAudioMixerNode::nextTimedVolume(int64_t& sampleTime) {
    if (!holdingVolume_) holdingVolume_ = timedVolumes_.pop(heldVolume_);
    if (holdingVolume_) sampleTime = heldVolume_.sampleTime;
    return holdingVolume_;
}

void AVAudioMixerNode::takeTimedVolume() {
    int64_t sampleTime = 0;
    if (!nextTimedVolume(sampleTime)) return;
    holdingVolume_ = false;
    outputVolume_.store(heldVolume_.volume, std::memory_order_relaxed);
}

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
