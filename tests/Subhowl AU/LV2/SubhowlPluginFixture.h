#pragma once

// The instrument's own unit behind the LV2 wrapper, in-process (so that a test reaches the unit and its
// conductor), on the build's waveforms, with every control port at its parameter's default.

#include "BaseParameter.h"
#include "Bundle.h"
#include "LV2InstanceRig.h"
#include "SonorixEngineFixture.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlBundles.h"

#include <memory>
#include <vector>

class SubhowlPluginFixture : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        Bundle::unregisterAll();
        Bundle::registerBundle(Bundle::atPath(SubhowlBundles::buildAssetsDirectory()));
    }
    void TearDown() override {
        Bundle::unregisterAll();
        SonorixEngineFixture::TearDown();
    }

    static LV2PluginDefinition definition() {
        return {"urn:subhowl:instrument", "Subhowl",
                [] { return std::static_pointer_cast<AUAudioUnit>(SubhowlAudioUnit::make()); }};
    }
    // The control ports' values, in port order (the conductor's parameter order).
    static std::vector<float> defaultControls() {
        std::vector<float> values;
        for (BaseParameter which : BaseParameter::parameterOrder()) values.push_back(which.defaultValue());
        return values;
    }
    static std::unique_ptr<LV2InstanceRig> makeRig(double rate = 48000) {
        return std::make_unique<LV2InstanceRig>(definition(), rate, defaultControls());
    }
    static SubhowlAudioUnit& unitOf(const LV2InstanceRig& rig) {
        return static_cast<SubhowlAudioUnit&>(*rig.instance->unit());
    }
};
