#include "AVAudioMixerNode.h"

#include "AVAudioEngine.h"
#include "PullingResampler.h"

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

std::shared_ptr<PullingResampler> AVAudioMixerNode::rateConverter(AVAudioNodeBus bus, uint32_t channels,
                                                                  double inputRate, double outputRate,
                                                                  uint32_t maxFrames) {
    std::lock_guard lock(settingsMutex_);
    auto& converter = converters_[bus];
    // A graph still rendering may hold the old one: it is replaced, never changed.
    if (converter && converter->channels() == channels && converter->inputRate() == inputRate &&
        converter->outputRate() == outputRate && converter->maxFrames() >= maxFrames)
        return converter;
    auto made = std::make_shared<PullingResampler>();
    if (!made->allocate(channels, maxFrames, inputRate, outputRate, false)) return nullptr;
    converter = made;
    return converter;
}
