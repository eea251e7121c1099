#include "AudioComponentRegistry.h"

#include "NotificationCenter.h"

#include <algorithm>

const std::string kAudioComponentRegistrationsChangedNotification = "AudioComponentRegistrationsChangedNotification";
const std::string kAudioComponentInstanceInvalidationNotification = "AudioComponentInstanceInvalidationNotification";
const std::string kAudioComponentInstanceInvalidationUnitKey = "audioUnit";

namespace {

// Whether two factories make the same class. The template registration makes one lambda type per unit class;
// plain functions are told apart by address. Only used to leave a repeated registration unannounced.
bool sameFactory(const AUAudioUnit::Factory& a, const AUAudioUnit::Factory& b) {
    using Function = std::shared_ptr<AUAudioUnit> (*)(const AudioComponentDescription&, AudioComponentInstantiationOptions);
    if (a.target_type() != b.target_type()) return false;
    if (const auto f = a.target<Function>()) return *f == *b.target<Function>();
    return true;
}

}  // namespace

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
        // Every node initialiser registers its unit again: the same class under the same name and version
        // changes nothing a listener could see, so it is not news.
        const bool unchanged = same != entries_.end() && same->name == entry.name && same->version == entry.version &&
                               sameFactory(same->factory, entry.factory);
        if (same != entries_.end())
            *same = std::move(entry);
        else
            entries_.push_back(std::move(entry));
        if (unchanged) return;
    }
    // Outside the lock: observers may look the registry up.
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
}

std::optional<AudioComponentRegistry::Entry> AudioComponentRegistry::find(
    const AudioComponentDescription& description) const {
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.description.sameComponent(description)) return e;
    }
    // Outside the lock: the source takes its own.
    if (auto source = installed()) return source->find(description);
    return std::nullopt;
}

std::vector<AudioComponentRegistry::Entry> AudioComponentRegistry::entries() const {
    std::vector<Entry> list;
    {
        std::lock_guard lock(mutex_);
        list = entries_;
    }
    if (auto source = installed())
        for (auto& e : source->entries()) list.push_back(std::move(e));
    return list;
}

void AudioComponentRegistry::setInstalledComponents(std::shared_ptr<InstalledComponents> source) {
    std::lock_guard lock(mutex_);
    installed_ = std::move(source);
}

std::shared_ptr<AudioComponentRegistry::InstalledComponents> AudioComponentRegistry::installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

void AudioComponentRegistry::postInstanceInvalidation(const std::shared_ptr<AUAudioUnit>& unit) {
    NotificationCenter::defaultCenter().post(kAudioComponentInstanceInvalidationNotification, unit.get(),
                                             {{kAudioComponentInstanceInvalidationUnitKey, unit}});
}
