#include "AudioComponentRegistry.h"

#include "NotificationCenter.h"

#include <algorithm>

const std::string kAudioComponentRegistrationsChangedNotification = "AudioComponentRegistrationsChangedNotification";
const std::string kAudioComponentInstanceInvalidationNotification = "AudioComponentInstanceInvalidationNotification";
const std::string kAudioComponentInstanceInvalidationUnitKey = "audioUnit";

AudioComponentRegistry& AudioComponentRegistry::shared() {
    static AudioComponentRegistry registry;
    return registry;
}

void AudioComponentRegistry::add(Entry entry) {
    {
        std::lock_guard lock(mutex_);
        auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.description.sameComponent(entry.description);
        });
        if (same != entries_.end())
            *same = std::move(entry);
        else
            entries_.push_back(std::move(entry));
    }
    // Outside the lock: observers may look the registry up.
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
}

std::optional<AudioComponentRegistry::Entry> AudioComponentRegistry::find(
    const AudioComponentDescription& description) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.description.sameComponent(description)) return e;
    return std::nullopt;
}

std::vector<AudioComponentRegistry::Entry> AudioComponentRegistry::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void AudioComponentRegistry::postInstanceInvalidation(const std::shared_ptr<AUAudioUnit>& unit) {
    NotificationCenter::defaultCenter().post(kAudioComponentInstanceInvalidationNotification, unit.get(),
                                             {{kAudioComponentInstanceInvalidationUnitKey, unit}});
}
