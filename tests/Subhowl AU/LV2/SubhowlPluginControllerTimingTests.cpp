// A host's controllers, wheels and panics act at their frames in its block, among its notes, as the app's do.
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class SubhowlPluginControllerTimingTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 4096;

    static std::vector<float> play(LV2InstanceRig& rig, int blocks) { return playLeft(rig, blocks * kBlock, kBlock); }
};

// One block brings a note and a controller after it. Each case fails if the controller acts at the block's start,
// ahead of the note: the note would sound on, be held, or change before the controller's frame.
TEST_F(SubhowlPluginControllerTimingTest, ControllersActAtTheirFramesAmongTheNotesOfTheirBlock) {
    using namespace SignalAnalysis;
    constexpr uint8_t kLearned = 20;
    struct Case {
        const char* name;
        bool noteBefore;  // a note sounds from an earlier block
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> block;
        std::function<void(const std::vector<float>& block, const std::vector<float>& after)> check;
    };
    const auto fallsSilent = [](const std::vector<float>&, const std::vector<float>& after) {
        EXPECT_LT(peak(slice(after, after.size() / 2, after.size() / 2)), 1e-4) << "the note still sounds";
    };
    const std::vector<Case> cases{
        {"All Notes Off at 600 after a note-on at 100", false, {{100, {0x90, 36, 127}}, {600, {0xB0, 123, 0}}},
         fallsSilent},
        {"the pedal pressed at 500 after a note-off at 200", true, {{200, {0x80, 36, 0}}, {500, {0xB0, 64, 127}}},
         fallsSilent},
        {"the pedal pressed at 200 before a note-off at 500 holds the note", true,
         {{200, {0xB0, 64, 127}}, {500, {0x80, 36, 0}}},
         [](const std::vector<float>&, const std::vector<float>& after) {
             EXPECT_GT(peak(slice(after, after.size() / 2, after.size() / 2)), 0.05) << "not held";
         }},
        {"a learned controller at 3000 moves the volume from there", true, {{3000, {0xB0, kLearned, 0}}},
         [](const std::vector<float>& block, const std::vector<float>& after) {
             EXPECT_GT(peak(slice(block, 1500, 1490)), 0.9 * peak(slice(block, 0, 1490))) << "quieter before its frame";
             EXPECT_LT(peak(slice(after, 4800, after.size() - 4800)), 1e-4) << "not followed";
         }},
        {"the pitch wheel at 3000 bends from there", true, {{3000, {0xE0, 0x7F, 0x7F}}},
         [](const std::vector<float>& block, const std::vector<float>& after) {
             // The wave's own pitch, then two semitones up.
             EXPECT_NEAR(dominantFrequency(slice(block, 0, 2990), kRate, 30, 500), 65.406, 2) << "bent before its frame";
             EXPECT_NEAR(dominantFrequency(after, kRate, 30, 500), 65.406 * 1.1225, 2) << "not bent";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        unitOf(*rig).conductor()->volumeMasterControl()->setMidiControllers({kLearned});
        rig->controls[portOf(P::modDepth)] = 0;            // the note holds its pitch
        rig->controls[portOf(P::superSustainEnable)] = 1;  // and its level until released
        rig->controls[portOf(P::release)] = 0;
        play(*rig, 2);
        if (c.noteBefore) {
            rig->add(0, {0x90, 36, 127});
            play(*rig, 3);
        }
        for (const auto& [frame, bytes] : c.block) rig->add(frame, bytes);
        const auto block = play(*rig, 1);
        const auto after = play(*rig, 6);
        c.check(block, after);
    }
}

}  // namespace
