// STAND-IN until the internal effects table lands: knows only a few of its entries.
#pragma once

#include "AVAudioUnit.h"

#include <memory>
#include <string>
#include <vector>

// The framework's own effect and filter nodes, built by name for the Audio Unit host.
class SXAudioUnitManagerInternalEffects {
public:
    // The names of the internal effects, in code-point order.
    static const std::vector<std::string>& internalAudioUnits();
    // The started platform unit of the node built for the name ("Local SX" read as "SX"); none for an unknown name.
    static std::shared_ptr<AVAudioUnit> createInternalEffect(const std::string& name);
};
