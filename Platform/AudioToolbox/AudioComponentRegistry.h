#pragma once

#include "AUAudioUnit.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Posted on the default notification centre, with no sender, whenever the registry gains an entry or replaces one.
extern const std::string kAudioComponentRegistrationsChangedNotification;
// Posted on the default notification centre when a unit's instance is invalidated: the sender is the unit's
// address, and the user info holds the unit itself (a std::shared_ptr<AUAudioUnit>) under
// kAudioComponentInstanceInvalidationUnitKey.
extern const std::string kAudioComponentInstanceInvalidationNotification;
extern const std::string kAudioComponentInstanceInvalidationUnitKey;

// The in-process component registry behind AUAudioUnit::registerSubclass and instantiate. It holds only what
// the program registers itself (the built-in units, the framework's units, what tests register): nothing is
// looked for on disk and no library is ever loaded by a name or path from outside.
class AudioComponentRegistry {
public:
    struct Entry {
        AudioComponentDescription description;
        AUAudioUnit::Factory factory;
        std::string name;  // as registered ("Maker: Name" or "Name")
        uint32_t version = 0;
    };

    static AudioComponentRegistry& shared();

    // Adds the entry, or replaces the one of the same component in place; then posts
    // kAudioComponentRegistrationsChangedNotification on the calling thread.
    void add(Entry entry);
    std::optional<Entry> find(const AudioComponentDescription& description) const;
    // In the order the components were first registered.
    std::vector<Entry> entries() const;

    // Posts kAudioComponentInstanceInvalidationNotification for the unit on the calling thread (what the
    // registry does when an instance dies; tests post it the same way).
    static void postInstanceInvalidation(const std::shared_ptr<AUAudioUnit>& unit);

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
