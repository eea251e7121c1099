/*
 * Keeps two volumes for a mixer: the one last set, which callers read back, and the one rendering
 * has reached. setOutputVolume queues a change, and the cycle calls carry it through applyVolume
 * when it falls due. Bus settings and the input count are kept here too.
 */
#include "AVAudioMixerNode.h"

#include "AUEventTimeScope.h"
#include "AVAudioEngine.h"

void AVAudioMixerNode::setOutputVolume(float volume) {
    outputVolume_.store(volume, std::memory_order_relaxed);
    volumes_.submitValue(AUEventTimeScope::current().value_or(AUTimedChangeQueue<float>::kNextCycle), volume, 0,
                         [this](float v) { applyVolume(v); });
}

void AVAudioMixerNode::beginVolumeCycle(int64_t cycleStart, uint32_t frames) {
    volumes_.beginCycle(cycleStart, frames, cycleStart, [this](float v) { applyVolume(v); });
}

void AVAudioMixerNode::applyVolumesUntil(int64_t sampleTime) {
    volumes_.applyUntil(sampleTime, [this](float v) { applyVolume(v); });
}

void AVAudioMixerNode::setRendering(bool rendering) {
    volumes_.setRendering(rendering, [this](float v) { applyVolume(v); });
}

AVAudioNodeBus AVAudioMixerNode::nextAvailableInputBus() const {
    auto engine = this->engine();
    if (!engine) return 0;
    auto self = std::const_pointer_cast<AVAudioNode>(shared_from_this());
    // Ends at the first gap: with busses 0, 1 and 3 connected it returns 2.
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
    // A failed exchange reloads current, so the loop stops once another thread has raised the
    // count far enough, and the count never shrinks here.
    while (count > current && !inputCount_.compare_exchange_weak(current, count)) {}
}
