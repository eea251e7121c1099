#pragma once

#include "AUAudioUnit.h"

#include <memory>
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

// The in-process component registry behind AUAudioUnit::registerSubclass and instantiate. It holds what the
// program registers itself (the built-in units, the framework's units, what tests register) and, once a source
// of installed components is attached, lists those after them. A component is only ever made from an entry: no
// library is loaded by a name or path a caller gives.
class AudioComponentRegistry {
public:
    struct Entry {
        AudioComponentDescription description;
        AUAudioUnit::Factory factory;
        std::string name;  // as registered ("Maker: Name" or "Name"); the plain name when a maker is given apart
        uint32_t version = 0;
        std::optional<std::string> manufacturerName;  // installed components name their maker apart
        std::string uri;                              // an installed component's plug-in; empty for the program's
    };

    // The components installed on the machine, read by the source itself.
    class InstalledComponents {
    public:
        virtual ~InstalledComponents() = default;
        // Every installed component, read again first when what was read may be out of date.
        virtual std::vector<Entry> entries() = 0;
        // The installed component of a description, as last read (nothing is read here).
        virtual std::optional<Entry> find(const AudioComponentDescription& description) = 0;
    };

    static AudioComponentRegistry& shared();

    // Adds the entry, or replaces the one of the same component in place; then posts
    // kAudioComponentRegistrationsChangedNotification on the calling thread.
    void add(Entry entry);
    // The program's own entry of the description, else the installed one.
    std::optional<Entry> find(const AudioComponentDescription& description) const;
    // In the order the components were first registered, then the installed ones.
    std::vector<Entry> entries() const;
    // Lists the source's components after the program's own from now on (null detaches it).
    void setInstalledComponents(std::shared_ptr<InstalledComponents> source);

    // Posts kAudioComponentInstanceInvalidationNotification for the unit on the calling thread (what the
    // registry does when an instance dies; tests post it the same way).
    static void postInstanceInvalidation(const std::shared_ptr<AUAudioUnit>& unit);

private:
    std::shared_ptr<InstalledComponents> installed() const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::shared_ptr<InstalledComponents> installed_;
};
