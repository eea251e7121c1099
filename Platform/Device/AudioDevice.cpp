/*
 * Keeps a device's event listeners and picks the default device. Listeners are stored per device
 * under its own mutex, while the default factory is process-wide under another.
 */
#include "AudioDevice.h"

#include "JackAudioDevice.h"
#include "NullAudioDevice.h"

#include <vector>

namespace {
std::mutex factoryMutex;
std::function<std::shared_ptr<AudioDevice>()>& factory() {
    static std::function<std::shared_ptr<AudioDevice>()> f;
    return f;
}
}  // namespace

int AudioDevice::addEventListener(EventListener listener) {
    std::lock_guard lock(listenersMutex_);
    int token = nextToken_++;
    listeners_[token] = std::move(listener);
    return token;
}

void AudioDevice::removeEventListener(int token) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(token);
}

void AudioDevice::notify(AudioDeviceEvent event, int reason) {
    std::vector<EventListener> targets;
    {
        std::lock_guard lock(listenersMutex_);
        for (auto& [token, listener] : listeners_) targets.push_back(listener);
    }
    // Called on copies with the mutex released, so a listener may add or remove listeners; one
    // removed meanwhile can still get this event.
    for (auto& listener : targets) listener(event, reason);
}

std::shared_ptr<AudioDevice> AudioDevice::makeDefault() {
    std::lock_guard lock(factoryMutex);
    // Runs with factoryMutex held: a factory must not call makeDefault() or setDefaultFactory().
    if (factory()) return factory()();
    if (auto jack = JackAudioDevice::makeOnSharedClient()) return jack;
    return std::make_shared<NullAudioDevice>();
}

void AudioDevice::setDefaultFactory(std::function<std::shared_ptr<AudioDevice>()> f) {
    std::lock_guard lock(factoryMutex);
    factory() = std::move(f);
}
