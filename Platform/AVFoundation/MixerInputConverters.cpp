#include "MixerInputConverters.h"

#include "PullingResampler.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Kept {
    std::weak_ptr<AVAudioNode> mixer;
    std::shared_ptr<PullingResampler> converter;
};

std::mutex& keptMutex() {
    static std::mutex mutex;
    return mutex;
}

// By mixer and input bus; the mixer's address is only a key while the weak reference says it is alive.
std::map<std::pair<const AVAudioNode*, AVAudioNodeBus>, Kept>& kept() {
    static std::map<std::pair<const AVAudioNode*, AVAudioNodeBus>, Kept> converters;
    return converters;
}

}  // namespace

std::shared_ptr<PullingResampler> MixerInputConverters::converterFor(const std::shared_ptr<AVAudioNode>& mixer,
                                                                     AVAudioNodeBus bus, uint32_t channels,
                                                                     double inputRate, double outputRate,
                                                                     uint32_t maxFrames) {
    std::lock_guard lock(keptMutex());
    auto& converters = kept();
    std::erase_if(converters, [](const auto& entry) { return entry.second.mixer.expired(); });
    Kept& entry = converters[{mixer.get(), bus}];
    const auto& c = entry.converter;
    // A graph still rendering may hold the old one: it is replaced, never changed.
    if (c && entry.mixer.lock() == mixer && c->channels() == channels && c->inputRate() == inputRate &&
        c->outputRate() == outputRate && c->maxFrames() >= maxFrames)
        return c;
    auto made = std::make_shared<PullingResampler>();
    if (!made->allocate(channels, maxFrames, inputRate, outputRate, false)) return nullptr;
    entry = Kept{mixer, made};
    return made;
}
