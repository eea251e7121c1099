#pragma once

// What a host's preset does to an instance of the instrument loaded through lilv, read from the instance's unit as
// an interface with instance access reaches it (the handle is the wrapper's own instance).

#include "BaseParameter.h"
#include "LV2PluginInstance.h"
#include "LV2TestHost.h"

#include <gtest/gtest.h>

#include <string>

inline AUAudioUnit& wrappedUnit(LV2TestInstance& instance) {
    return *static_cast<LV2PluginInstance*>(instance.handle())->unit();
}

// The name of the preset the instance plays, as its unit tells a host; empty for none.
inline std::string presetName(LV2TestInstance& instance) { return wrappedUnit(instance).currentPreset()->name(); }

// After one run, the instance plays the values its control ports were given (as a host hands them over after a
// preset), names the preset `name` and saves the uid `uid` as its preset.
inline void expectPlaysAndNames(LV2TestInstance& synth, const std::string& uid, const std::string& name) {
    synth.run(256);
    EXPECT_EQ(presetName(synth), name);
    const auto state = wrappedUnit(synth).fullState();
    EXPECT_EQ(state.value("presetUID", ""), uid);
    for (BaseParameter parameter : BaseParameter::parameterOrder()) {
        const auto symbol = parameter.fullIdentifier();
        EXPECT_NEAR(state["parameters"].value(symbol, -1.0), synth.control(symbol.c_str()), 1e-5) << symbol;
    }
}
