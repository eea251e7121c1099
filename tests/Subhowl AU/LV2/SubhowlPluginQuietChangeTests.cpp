// A value set while nothing sounds: the glide it starts runs on while the instrument rests, so that the next note
// starts at the value the control shows.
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
        std::vector<float> left;
        while (left.size() < std::size_t(seconds * kRate)) {
            rig.run(kBlock);
            left.insert(left.end(), rig.left.begin(), rig.left.begin() + kBlock);
        }
        return left;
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

}  // namespace
