// After a host restores a state (a reopened session, a state or preset loaded while it plays), what plays is what the
// host's control ports show, for every port, whatever the state held and whatever the ports held before.
#include "AppGroup.h"
#include "AppSetting.h"
#include "FilePersistence.h"
#include "LV2ParameterPort.h"
#include "PresetsList.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"
#include "SubhowlPreset.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// The plug-in's state properties as a host keeps them between its save and its restore.
struct HostState {
    struct Property {
        uint32_t type, flags;
        std::string bytes;
    };
    std::map<uint32_t, Property> properties;

    static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t flags) {
        static_cast<HostState*>(handle)->properties[key] = {type, flags,
                                                            std::string(static_cast<const char*>(value), size)};
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) {
        auto& properties = static_cast<HostState*>(handle)->properties;
        const auto found = properties.find(key);
        if (found == properties.end()) return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.bytes.data();
    }
};

class SubhowlPluginRestoredControlsTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 512;
    static constexpr uint8_t kLearned = 20;

    // The settings with the volume learned to kLearned, as the app or an instance's window saves them.
    static void learnVolume() {
        const json midiCCs = json::array({{{"identifier", BaseParameter(P::volume).fullIdentifier()},
                                           {"ccs", json::array({kLearned})}}});
        FilePersistence::save(json{{"firstRun", false}, {"midiCCs", midiCCs}}, AppGroup::sharedContainer(),
                              AppSetting::fileName);
    }
    static HostState save(LV2InstanceRig& rig) {
        HostState state;
        EXPECT_EQ(rig.instance->save(HostState::store, &state), LV2_STATE_SUCCESS);
        return state;
    }
    static float heldValue(LV2InstanceRig& rig, const LV2ParameterPort& port) {
        return rig.instance->unit()->parameterTree()->parameterWithAddress(port.address)->storedValue();
    }

    TemporaryHome home{"plugin-restored-controls"};
};

// The session: a controller learned to the volume (no window) turns the note down to nothing before the session is
// saved, while the host's volume control shows what it showed, its default or not. Reopened, the session plays at
// the level that control shows, and the learned controller turns it down again.
TEST_F(SubhowlPluginRestoredControlsTest, AReopenedSessionPlaysTheVolumeItsControlShowsAndTheControllerStillActs) {
    using namespace SignalAnalysis;
    learnVolume();
    const float defaultVolume = BaseParameter(P::volume).defaultValue();
    for (const float shown : {defaultVolume, 0.571f}) {
        SCOPED_TRACE(testing::Message() << "the volume control shows " << shown);
        auto played = makeRig(kRate);
        ASSERT_TRUE(played->instance);
        played->controls[portOf(P::volume)] = shown;
        played->controls[portOf(P::superSustainEnable)] = 1;
        played->add(0, {0x90, 36, 127});
        const auto before = playLeft(*played, std::size_t(0.3 * kRate), kBlock);
        const double level = rms(slice(before, before.size() / 2, before.size() / 2));
        ASSERT_GT(level, 0.01);
        played->add(0, {0xB0, kLearned, 0});
        const auto turnedDown = playLeft(*played, std::size_t(0.3 * kRate), kBlock);
        ASSERT_LT(peak(slice(turnedDown, turnedDown.size() / 2, turnedDown.size() / 2)), 1e-4);
        const HostState session = save(*played);

        auto reopened = makeRig(kRate);
        ASSERT_TRUE(reopened->instance);
        // What the host saved of its controls.
        std::copy(played->controls.begin(), played->controls.end(), reopened->controls.begin());
        ASSERT_EQ(reopened->instance->restore(HostState::retrieve, const_cast<HostState*>(&session)),
                  LV2_STATE_SUCCESS);
        reopened->add(0, {0x90, 36, 127});
        const auto heard = playLeft(*reopened, std::size_t(0.3 * kRate), kBlock);
        EXPECT_NEAR(rms(slice(heard, heard.size() / 2, heard.size() / 2)) / level, 1.0, 0.02)
            << "not at the level the volume control shows";
        reopened->add(0, {0xB0, kLearned, 0});
        const auto again = playLeft(*reopened, std::size_t(0.3 * kRate), kBlock);
        EXPECT_LT(peak(slice(again, again.size() / 2, again.size() / 2)), 1e-4) << "the controller no longer acts";
    }
}

// Every port, in a state whose values differ from what the ports show: the ports' values play from the run after
// the restore, whether the ports stand at their defaults or elsewhere, unchanged since the runs before it.
TEST_F(SubhowlPluginRestoredControlsTest, AfterARestoreEveryPortsValuePlays) {
    const auto ports = LV2ParameterPort::portsOf(*makeRig(kRate)->instance->unit());
    // A value of the port's range: `fraction` of the way, kept to whole numbers or to on and off as the port is.
    const auto along = [](const LV2ParameterPort& port, float fraction) {
        const float value = port.minimum + fraction * (port.maximum - port.minimum);
        return port.toggled || port.integer ? std::round(value) : value;
    };
    std::vector<float> defaults, stateValues, shown;
    for (const auto& port : ports) {
        defaults.push_back(port.defaultValue);
        stateValues.push_back(along(port, 0.3f));
        shown.push_back(along(port, 0.8f));
    }
    auto saved = makeRig(kRate);
    ASSERT_TRUE(saved->instance);
    std::copy(stateValues.begin(), stateValues.end(), saved->controls.begin());
    playLeft(*saved, kBlock, kBlock);
    const HostState state = save(*saved);
    // A preset of the same sound in the instance's list, and a host's preset naming it by its number.
    auto presets = std::make_shared<PresetsList>(nullptr);
    const auto sound = SubhowlPreset::make("The state's sound");
    sound->storeValues(*unitOf(*saved).conductor());
    constexpr int32_t kNumber = 7;
    sound->setPosition(kNumber);
    presets->setPresets({sound});
    HostState preset;
    preset.properties[saved->uris(definition().presetKey().c_str())] = {
        saved->uris(LV2_ATOM__Int), 0, std::string(reinterpret_cast<const char*>(&kNumber), sizeof kNumber)};

    struct Case {
        const char* name;
        const HostState& restored;
        const std::vector<float>& controls;
        bool runsBefore;
    };
    const std::vector<Case> cases{
        {"a reopened session, the ports at their defaults", state, defaults, false},
        {"a state restored while playing, the ports where the runs before saw them", state, shown, true},
        {"a preset restored while playing, the ports where the runs before saw them", preset, shown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        unitOf(*rig).setPresetsList(presets);
        unitOf(*rig).conductor()->setPresetsList(presets);
        std::copy(c.controls.begin(), c.controls.end(), rig->controls.begin());
        if (c.runsBefore) playLeft(*rig, kBlock, kBlock);
        ASSERT_EQ(rig->instance->restore(HostState::retrieve, const_cast<HostState*>(&c.restored)),
                  LV2_STATE_SUCCESS);
        playLeft(*rig, kBlock, kBlock);
        for (std::size_t i = 0; i < ports.size(); ++i)
            EXPECT_FLOAT_EQ(heldValue(*rig, ports[i]), c.controls[i]) << ports[i].symbol;
    }
}

}  // namespace
