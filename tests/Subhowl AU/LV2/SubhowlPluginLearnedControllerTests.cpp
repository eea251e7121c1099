// Controllers the user learned, in a host that never opens the plug-in's window (a console host, an offline render, a
// session reopened): the bindings kept in the user's settings act from the instance's first run, and a change to them
// saved elsewhere (the app, another instance's window) reaches the instance while it plays.
#include "AppGroup.h"
#include "AppSetting.h"
#include "FilePersistence.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"
#include "TemporaryHome.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using json = nlohmann::json;

class SubhowlPluginLearnedControllerTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 512;

    // The settings as a save of the app or of an instance's window leaves them: the volume learned to `controller`.
    static void storeVolumeLearnedTo(std::uint8_t controller) {
        const json midiCCs = json::array({{{"identifier", BaseParameter(P::volume).fullIdentifier()},
                                           {"ccs", json::array({controller})}}});
        FilePersistence::save(json{{"firstRun", false}, {"midiCCs", midiCCs}}, AppGroup::sharedContainer(),
                              AppSetting::fileName);
    }
    // The level of a held note after `controller` is sent with value 0 at a frame of the run; the note's level before.
    static std::pair<double, double> levelsAround(LV2InstanceRig& rig, std::uint8_t controller) {
        using namespace SignalAnalysis;
        const auto before = playLeft(rig, std::size_t(0.2 * kRate), kBlock);
        rig.add(100, {0xB0, controller, 0});
        const auto after = playLeft(rig, std::size_t(0.3 * kRate), kBlock);
        return {peak(slice(before, before.size() / 2, before.size() / 2)),
                peak(slice(after, after.size() / 2, after.size() / 2))};
    }

    TemporaryHome home{"learned-controllers"};
};

TEST_F(SubhowlPluginLearnedControllerTest, ALearnedControllerActsWithNoWindowAndFollowsSavesOnTheMainQueueThread) {
    storeVolumeLearnedTo(20);
    auto rig = makeRig(kRate);
    ASSERT_TRUE(rig->instance);
    const auto& conductor = unitOf(*rig).conductor();
    rig->controls[portOf(P::superSustainEnable)] = 1;
    rig->add(0, {0x90, 36, 127});

    const auto [held, turnedDown] = levelsAround(*rig, 20);
    ASSERT_GT(held, 0.05);
    EXPECT_EQ(conductor->volumeMasterControl()->param()->value(), 0.0f) << "CC 20 moves the volume";
    EXPECT_LT(turnedDown, 1e-3 * held);

    // The app learns CC 21 in its place while the instance plays on.
    conductor->volumeMasterControl()->param()->setValue(1.0f);
    storeVolumeLearnedTo(21);
    EXPECT_TRUE(waitFor([&] {
        return conductor->volumeMasterControl()->midiControllers() == std::vector<std::uint8_t>{21};
    })) << "the save reached the instance";
    const auto [again, downAgain] = levelsAround(*rig, 21);
    ASSERT_GT(again, 0.05);
    EXPECT_LT(downAgain, 1e-3 * again);
    conductor->volumeMasterControl()->param()->setValue(1.0f);
    const auto [loud, stillLoud] = levelsAround(*rig, 20);
    ASSERT_GT(loud, 0.05);
    EXPECT_NEAR(stillLoud / loud, 1.0, 0.01) << "CC 20 is no longer learned";
}

}  // namespace
