#pragma once

#include "AUAudioUnit.h"

#include <functional>
#include <memory>
#include <string>

// What one LV2 bundle wraps: the plug-in's URI and name, and how to make its unit. The unit is made with
// SXSettings::sampleRate() already set to the host's rate. Each bundle's library provides one through
// lv2PluginDefinition(); the bundle's entry point and its Turtle generator both ask it.
struct LV2PluginDefinition {
    std::string uri;
    std::string name;
    std::function<std::shared_ptr<AUAudioUnit>()> makeUnit;

    // The state property that carries the unit's full state as JSON text.
    std::string fullStateKey() const { return uri + "#fullState"; }
    // The state property of a factory preset: the preset's number.
    std::string presetKey() const { return uri + "#preset"; }
};

// Defined once per bundle library (and its generator).
const LV2PluginDefinition& lv2PluginDefinition();
