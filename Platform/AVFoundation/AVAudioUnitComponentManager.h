#pragma once

#include "AVAudioUnitComponent.h"

#include <functional>
#include <memory>
#include <vector>

// Lists the component registry: the built-in units, the framework's units and whatever the program registers
// itself. Installed plug-ins of the machine are never listed (nothing is searched for on disk).
class AVAudioUnitComponentManager {
public:
    using Predicate = std::function<bool(const AVAudioUnitComponent&)>;

    static AVAudioUnitComponentManager& shared();

    // The registered components the predicate accepts (all of them without one), in registration order.
    // Callable from any thread.
    std::vector<std::shared_ptr<AVAudioUnitComponent>> components(const Predicate& matching) const;
};
