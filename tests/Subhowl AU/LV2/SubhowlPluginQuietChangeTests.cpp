// A value set while nothing sounds: the glide it starts runs on while the instrument rests, so that the next note
// starts at the value the control shows.
#include "AUEventTimeScope.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class SubhowlPluginQuietChangeTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 256;

    static std::vector<float> play(LV2InstanceRig& rig, double seconds) {
        return playLeft(rig, std::size_t(seconds * kRate), kBlock);
    }
    // A note's first 20 ms, then its release and a second of silence.
    static std::vector<float> note(LV2InstanceRig& rig) {
        rig.add(0, {0x90, 36, 127});
        const auto start = play(rig, 0.02);
        play(rig, 0.3);
        rig.add(0, {0x80, 36, 0});
        play(rig, 1.0);
        return start;
    }
};

// The first note after the change starts as the note after it does, once everything has settled: not at the old
// value, gliding to the new one under the note.
TEST_F(SubhowlPluginQuietChangeTest, TheNextNoteStartsAtTheValueTheControlShows) {
    using namespace SignalAnalysis;
    struct Case {
        const char* name;
        std::function<void(LV2InstanceRig&)> before;  // up to the moment the note is played
    };
    const std::vector<Case> cases{
        {"the volume moved from 0.777 to 0.3 between notes, in the block of the next note",
         [](LV2InstanceRig& rig) {
             rig.controls[portOf(P::volume)] = 0.777f;
             note(rig);
             rig.controls[portOf(P::volume)] = 0.3f;
         }},
        {"the volume moved from 1 to 0.1 after long silence",
         [](LV2InstanceRig& rig) {
             rig.controls[portOf(P::volume)] = 1.0f;
             note(rig);
             play(rig, 5.0);
             rig.controls[portOf(P::volume)] = 0.1f;
             play(rig, 0.1);
         }},
        {"a note 0.1 s after instantiation", [](LV2InstanceRig& rig) { play(rig, 0.1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = makeRig(kRate);
        ASSERT_TRUE(rig->instance);
        c.before(*rig);
        const auto first = note(*rig);
        const auto settled = note(*rig);
        ASSERT_GT(peak(settled), 0.01);
        EXPECT_NEAR(peak(first) / peak(settled), 1.0, 0.02);
        EXPECT_NEAR(rms(first) / rms(settled), 1.0, 0.02);
    }
}

// While nothing sounds and the graph rests, a source's controller learned to the volume moves it at its frame, and
// then the on-screen knob moves it again: the next note plays at the knob's value, the one the knob shows, not at the
// controller's applied after it.
TEST_F(SubhowlPluginQuietChangeTest, AKnobMovedAfterAControllerWhileNothingSoundsIsWhatTheNextNotePlays) {
    using namespace SignalAnalysis;
    constexpr uint8_t kLearned = 20;
    auto rig = makeRig(kRate);
    ASSERT_TRUE(rig->instance);
    const auto& conductor = unitOf(*rig).conductor();
    conductor->volumeMasterControl()->setMidiControllers({kLearned});
    rig->controls[portOf(P::volume)] = 1.0f;
    const auto loud = note(*rig);
    play(*rig, 5.0);  // the graph rests
    {
        // As the app's conductor applies a source's controller: at the frame its time stamp gives, a cycle ahead.
        const AUEventTimeScope at(unitOf(*rig).engine()->manualRenderingSampleTime() + kBlock);
        conductor->receivedMIDIController(kLearned, 13, 0, std::nullopt, 0);
    }
    play(*rig, 0.2);
    conductor->volumeMasterControl()->param()->setValue(0.9f);
    play(*rig, 0.1);
    const auto first = note(*rig);
    EXPECT_EQ(conductor->volumeMasterControl()->param()->value(), 0.9f);
    ASSERT_GT(peak(loud), 0.01);
    EXPECT_NEAR(peak(first) / peak(loud), 0.9, 0.02) << "not at the knob's value";
}

}  // namespace
