#pragma once

#include "AVAudioUnit.h"

#include <memory>
#include <string>
#include <vector>

// The class-level part of the Audio Unit host that knows the framework's own effects: the names it offers and a
// factory that builds the node of a name with fixed arguments and hands back its platform unit.
class SXAudioUnitManagerInternalEffects {
public:
    // The names of the framework's effects, in plain code-point order. Made and sorted once, on first use (safe
    // against concurrent first uses); nothing changes it afterwards, so any thread may read it.
    static const std::vector<std::string>& internalAudioUnits();

    // Builds the node of that name (a leading "Local " before "SX" is dropped, so the name a node's unit is
    // registered under works too) with no input and its fixed arguments, starts it and returns its platform unit;
    // the node itself is released on return and the unit lives on with the caller. Nodes that build a dry/wet
    // crossfade of mixers around a platform unit give that unit, with their mixers taken out of the engine first.
    // A name with no entry (another case included) builds nothing and gives none. Runs on the caller's thread.
    static std::shared_ptr<AVAudioUnit> createInternalEffect(const std::string& name);
};
