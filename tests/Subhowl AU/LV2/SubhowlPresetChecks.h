#pragma once

// What a host's preset does to an instance of the instrument loaded through lilv, read from the instance's unit as
// an interface with instance access reaches it (the handle is the wrapper's own instance).

#include "BaseParameter.h"
#include "LV2PluginInstance.h"
#include "LV2TestHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

inline AUAudioUnit& wrappedUnit(LV2TestInstance& instance) {
    return *static_cast<LV2PluginInstance*>(instance.handle())->unit();
}

// The name of the preset the instance plays, as its unit tells a host; empty for none.
inline std::string presetName(LV2TestInstance& instance) { return wrappedUnit(instance).currentPreset()->name(); }

// The value a preset record gives the parameter: its first pair's, else the parameter's default.
inline double recordedValue(const nlohmann::json& preset, BaseParameter parameter) {
    for (const auto& pair : preset.value("parameterValues", nlohmann::json::array()))
        if (pair.value("identifier", "") == parameter.fullIdentifier()) return pair.value("value", 0.0);
    return parameter.defaultValue();
}

// After one run, the instance plays the named preset's own values and mod-wheel routing (a record in the preset
// list's form), names it, and saves its uid as its preset.
inline void expectPlaysAndNames(LV2TestInstance& synth, const nlohmann::json& preset) {
    synth.run(256);
    EXPECT_EQ(presetName(synth), preset.value("name", ""));
    const auto state = wrappedUnit(synth).fullState();
    EXPECT_EQ(state.value("presetUID", ""), preset.value("uid", ""));
    for (BaseParameter parameter : BaseParameter::parameterOrder()) {
        const auto symbol = parameter.fullIdentifier();
        EXPECT_NEAR(state["parameters"].value(symbol, -1.0), recordedValue(preset, parameter), 1e-5) << symbol;
    }
    EXPECT_EQ(state["stateDictionary"].value("modWheelDestination", -1), preset.value("modWheelDestination", 0))
        << "the mod-wheel routing";
}
