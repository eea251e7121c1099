// A learned controller sent on a note's tick, or just before it, while nothing sounds: as sequencers and MIDI files
// send a controller and a note on one tick.
#include "ControllerOnANoteCases.h"
#include "NoteStartComparison.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class SubhowlPluginControllerOnANoteTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 256;
    static constexpr uint8_t kLearned = 20;
    // Where the note falls in its block: a change up to 100 frames before it comes in the same block, one further
    // back in the block before.
    static constexpr int64_t kNoteFrame = 100;

    using Case = ControllerOnANoteCase;

    // A note heard and ended, a second of silence, then the controller moved `gap` frames before the next note
    // (gap < 0: long before): that note's first 50 ms.
    std::vector<float> noteAfterChange(const Case& c, int64_t gap) {
        auto rig = makeRig(kRate);
        EXPECT_TRUE(rig->instance);
        if (!rig->instance) return {};
        unitOf(*rig).conductor()->parameter(c.parameter)->setMidiControllers({kLearned});
        rig->controls[portOf(P::modDepth)] = 0;
        rig->controls[portOf(P::release)] = 0;
        for (const auto& [which, value] : c.setting) rig->controls[portOf(which)] = value;
        const auto controller = [&](int64_t frame, float value) {
            rig->add(frame, {0xB0, kLearned, uint8_t(std::lround(value * 127))});
        };
        controller(0, c.from);
        playLeft(*rig, 4 * kBlock, kBlock);
        rig->add(0, {0x90, 36, 127});
        playLeft(*rig, std::size_t(0.3 * kRate), kBlock);
        rig->add(0, {0x80, 36, 0});
        playLeft(*rig, std::size_t(kRate), kBlock);
        if (gap < 0) {
            controller(0, c.to);
            playLeft(*rig, std::size_t(0.25 * kRate), kBlock);
        } else if (gap > kNoteFrame) {
            controller(kBlock + kNoteFrame - gap, c.to);
            playLeft(*rig, kBlock, kBlock);
        } else {
            controller(kNoteFrame - gap, c.to);
        }
        rig->add(kNoteFrame, {0x90, 36, 127});
        auto heard = playLeft(*rig, std::size_t(kNoteFrame + 0.05 * kRate), kBlock);
        heard.erase(heard.begin(), heard.begin() + kNoteFrame);
        heard.resize(std::size_t(0.05 * kRate));
        return heard;
    }
};

// The note starts at the controller's value from its first frame, as when the value was set long before; the glide
// that mends clicks under a sounding note has nothing to mend while nothing sounds.
TEST_F(SubhowlPluginControllerOnANoteTest, AChangeWhileNothingSoundsIsWholeFromTheNextNotesFirstFrame) {
    using namespace SignalAnalysis;
    for (const auto& c : Case::all()) {
        SCOPED_TRACE(testing::Message() << c.parameter.identifier() << " from " << c.from << " to " << c.to);
        const auto settled = noteAfterChange(c, -1);
        ASSERT_GT(peak(settled), 0.01);
        for (const int64_t gap : Case::gaps()) {
            SCOPED_TRACE(testing::Message() << gap << " frames before the note");
            const auto heard = noteAfterChange(c, gap);
            expectSameNoteStart(heard, settled, c.clocked);
        }
    }
}

}  // namespace
