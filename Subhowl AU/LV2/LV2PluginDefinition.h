#pragma once

#include "AUAudioUnit.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIViewController;

// What one LV2 bundle wraps: the plug-in's URI, name and maker, how to make its unit and, when it has one, its
// interface. The unit is made with SXSettings::sampleRate() already set to the host's rate. Each bundle's
// library provides one through lv2PluginDefinition(); the bundle's entry point and its Turtle generator both ask
// it.
struct LV2PluginDefinition {
    // The interface's view controller for a live unit, its view not loaded yet; made on the host's interface
    // thread, inside the same library as the unit so that both share the framework's process-wide objects.
    using InterfaceFactory = std::function<std::shared_ptr<UIViewController>(const std::shared_ptr<AUAudioUnit>&)>;

    std::string uri;
    std::string name;
    std::function<std::shared_ptr<AUAudioUnit>()> makeUnit;
    // None: the bundle declares no interface and hosts show their own controls.
    InterfaceFactory makeInterface = nullptr;
    // Who made it, as hosts name it beside the plug-in's name; empty: the bundle names no maker.
    std::string maker = {};
    // A unit whose host presets carry a record of the preset they name rather than a number: the record of the
    // unit's current preset, as the bundle's presets carry it, and loading the preset a record names (false: it
    // names none). None: a host preset carries the number of one of the unit's factory presets.
    std::function<std::optional<nlohmann::json>(AUAudioUnit&)> currentPresetRecord = nullptr;
    std::function<bool(AUAudioUnit&, const nlohmann::json&)> loadPresetRecord = nullptr;
    // What the plug-in keeps for as long as any of its instances lives: made after the first instance's unit, held
    // by every instance, and let go with the last one (whatever works for it, on a thread of its own, ends then).
    // None: nothing.
    std::function<std::shared_ptr<void>()> keptWhileInstancesLive = nullptr;

    std::string interfaceURI() const { return uri + "#ui"; }

    // The state property that carries the unit's full state as JSON text.
    std::string fullStateKey() const { return uri + "#fullState"; }
    // The state property of a host preset: the preset's record as JSON text, or its number.
    std::string presetKey() const { return uri + "#preset"; }
};

// Defined once per bundle library (and its generator).
const LV2PluginDefinition& lv2PluginDefinition();
