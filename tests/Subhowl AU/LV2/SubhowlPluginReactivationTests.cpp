// A host's deactivate and activate (a change of rate or buffer, a bypass, re-routing): what sounded before is gone,
// what the instance was set to stays.
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"
#include "SubhowlPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

class SubhowlPluginReactivationTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 512;

    static std::vector<float> play(LV2InstanceRig& rig, double seconds) {
        return playLeft(rig, std::size_t(seconds * kRate), kBlock);
    }
    static void reactivate(LV2InstanceRig& rig) {
        rig.instance->deactivate();
        rig.instance->activate();
    }
};

// Whatever sounded as the host paused the instance, from its first frame after the activation the instance is
// silent until it is played again: no held note, no release, nothing the effects kept of them.
TEST_F(SubhowlPluginReactivationTest, NothingThatSoundedBeforeSoundsAfterTheActivation) {
    using namespace SignalAnalysis;
    struct Case {
        const char* name;
        std::function<void(LV2InstanceRig&)> before;  // sounding as the host deactivates
    };
    const std::vector<Case> cases{
        {"a note held, with super sustain",
         [](LV2InstanceRig& rig) {
             rig.controls[portOf(P::superSustainEnable)] = 1;
             rig.add(0, {0x90, 36, 127});
             play(rig, 1.0);
         }},
        {"a note ended 50 ms before, in the longest release",
         [](LV2InstanceRig& rig) {
             rig.controls[portOf(P::release)] = 1;
             rig.add(0, {0x90, 36, 127});
             play(rig, 0.5);
             rig.add(0, {0x80, 36, 0});
             play(rig, 0.05);
         }},
        {"a note ended while the pedal is down",
         [](LV2InstanceRig& rig) {
             rig.add(0, {0xB0, 64, 127});
             rig.add(1, {0x90, 36, 127});
             play(rig, 0.5);
             rig.add(0, {0x80, 36, 0});
             play(rig, 0.1);
         }},
        {"a note held through every effect: crushed, distorted, filtered with resonance and smashed",
         [](LV2InstanceRig& rig) {
             rig.controls[portOf(P::superSustainEnable)] = 1;
             rig.controls[portOf(P::crushEnable)] = 1;
             rig.controls[portOf(P::crushRate)] = 0.5f;
             rig.controls[portOf(P::distortEnable)] = 1;
             rig.controls[portOf(P::distortAmount)] = 1;
             rig.controls[portOf(P::cutoff)] = 0.3f;
             rig.controls[portOf(P::resonance)] = 0.8f;
             rig.controls[portOf(P::smashToggle)] = 1;
             rig.controls[portOf(P::smashAmount)] = 1;
             rig.add(0, {0x90, 36, 127});
             play(rig, 1.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        c.before(*rig);
        const auto sounding = play(*rig, 0.02);
        ASSERT_GT(peak(sounding), 0.01);
        reactivate(*rig);
        const auto after = play(*rig, 2.0);
        EXPECT_TRUE(isSilent(after)) << "peak " << peak(after) << ", first sample " << after[0];
    }
}

// The activation forgets only what sounded: the parameters keep their values and the preset its name, the pedal
// held before is up, and the next note plays as the same note does on an instance that never paused.
TEST_F(SubhowlPluginReactivationTest, TheSettingsStayAndTheNextNotePlaysAsOnAFreshInstance) {
    using namespace SignalAnalysis;
    auto setUp = [](LV2InstanceRig& rig) {
        rig.controls[portOf(P::modDepth)] = 0;  // no vibrato, whose phase runs on with time
        rig.controls[portOf(P::volume)] = 0.6f;
        rig.controls[portOf(P::cutoff)] = 0.4f;
        rig.controls[portOf(P::release)] = 0.3f;
    };
    // A note and its release: the release shows whether the pedal is up.
    auto note = [](LV2InstanceRig& rig) {
        rig.add(0, {0x90, 36, 100});
        auto sound = play(rig, 0.3);
        rig.add(0, {0x80, 36, 0});
        const auto release = play(rig, 1.5);
        sound.insert(sound.end(), release.begin(), release.end());
        return sound;
    };

    auto fresh = makeRig(kRate);
    ASSERT_TRUE(fresh->instance);
    setUp(*fresh);
    play(*fresh, 0.1);
    const auto expected = note(*fresh);

    auto paused = makeRig(kRate);
    ASSERT_TRUE(paused->instance);
    setUp(*paused);
    play(*paused, 0.1);
    const auto& conductor = unitOf(*paused).conductor();
    const auto preset = SubhowlPreset::make("Held Down");
    conductor->setCurrentPreset(preset);
    paused->add(0, {0xB0, 64, 127});
    paused->add(1, {0x90, 40, 127});
    play(*paused, 0.5);
    std::vector<float> values;
    for (const auto& parameter : conductor->parameters()) values.push_back(parameter->param()->value());
    reactivate(*paused);

    std::vector<float> kept;
    for (const auto& parameter : conductor->parameters()) kept.push_back(parameter->param()->value());
    EXPECT_EQ(kept, values);
    EXPECT_EQ(conductor->currentPreset(), preset);
    const auto heard = note(*paused);
    ASSERT_GT(peak(expected), 0.01);
    ASSERT_EQ(heard.size(), expected.size());
    double largestDifference = 0;
    for (std::size_t i = 0; i < heard.size(); ++i)
        largestDifference = std::max(largestDifference, double(std::abs(heard[i] - expected[i])));
    EXPECT_LT(largestDifference, 1e-4 * peak(expected));
}

}  // namespace
