#pragma once

#include "AVAudioUnitComponent.h"

#include <functional>
#include <memory>
#include <vector>

// Lists the component registry: the built-in units, the framework's units and whatever the program registers
// itself, then the LV2 plug-ins installed on the machine (see LV2SearchPath for the folders searched). Listing
// is what makes the installed plug-ins known: one can be instantiated once a listing has shown it.
class AVAudioUnitComponentManager {
public:
    using Predicate = std::function<bool(const AVAudioUnitComponent&)>;

    static AVAudioUnitComponentManager& shared();

    // The components the predicate accepts (all of them without one): the registered ones in registration order,
    // then the installed ones by URI. The installed plug-ins are read again when their folders have changed (or
    // LV2_PATH names others). Callable from any thread.
    std::vector<std::shared_ptr<AVAudioUnitComponent>> components(const Predicate& matching) const;

    // While the token is held, the folders of installed plug-ins are watched: a bundle added or removed posts
    // kAudioComponentRegistrationsChangedNotification once per burst of changes, on the watcher's thread.
    std::shared_ptr<void> watchInstalledComponents() const;
};
