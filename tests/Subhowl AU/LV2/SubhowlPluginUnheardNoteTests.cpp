// Notes that are never heard, a note-on and its note-off on one frame or a note replaced on its own frame: the note
// that follows starts at its frame, as on a fresh instance.
#include "NoteStartComparison.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class SubhowlPluginUnheardNoteTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 256;
    // Where the unheard notes and the note heard fall in their runs.
    static constexpr int64_t kUnheardFrame = 5;
    static constexpr int64_t kNoteFrame = 10;
    static constexpr std::size_t kHeard = std::size_t(0.05 * kRate);

    struct Unheard {
        const char* name;
        std::vector<std::vector<uint8_t>> lastRun;  // at kUnheardFrame of the run before the note's
        int times;                                  // sent that many times over
        std::vector<std::vector<uint8_t>> noteRun;  // at kNoteFrame, just before the note
    };

    // The first 50 ms of note 36 from its frame, after what the case sends.
    std::vector<float> noteAfter(const Unheard& unheard) {
        auto rig = makeRig(kRate);
        EXPECT_TRUE(rig->instance);
        if (!rig->instance) return {};
        rig->midi.resize(std::size_t(1) << 15);  // room for 5,000 events
        rig->instance->connectPort(0, rig->midi.data());
        rig->clearMIDI();
        rig->controls[portOf(P::modDepth)] = 0.5f;  // a pitch drop of 6.5 semitones starts the note
        playLeft(*rig, 4 * kBlock, kBlock);
        for (int i = 0; i < unheard.times; ++i)
            for (const auto& bytes : unheard.lastRun) rig->add(kUnheardFrame, bytes);
        playLeft(*rig, kBlock, kBlock);
        for (const auto& bytes : unheard.noteRun) rig->add(kNoteFrame, bytes);
        rig->add(kNoteFrame, {0x90, 36, 127});
        auto heard = playLeft(*rig, std::size_t(kNoteFrame) + kHeard, kBlock);
        heard.erase(heard.begin(), heard.begin() + kNoteFrame);
        heard.resize(kHeard);
        return heard;
    }

    TemporaryHome home{"plugin-unheard-note"};  // no settings or presets of whoever runs the tests
};

TEST_F(SubhowlPluginUnheardNoteTest, TheNextNoteStartsAtItsFrameAsOnAFreshInstance) {
    using namespace SignalAnalysis;
    const auto fresh = noteAfter({"nothing", {}, 0, {}});
    ASSERT_GT(peak(fresh), 0.05);
    const std::vector<Unheard> cases{
        {"a note-on and its note-off on one frame", {{0x90, 36, 127}, {0x80, 36, 0}}, 1, {}},
        {"two such notes", {{0x90, 36, 127}, {0x80, 36, 0}}, 2, {}},
        {"5,000 such events", {{0x90, 36, 127}, {0x80, 36, 0}}, 2500, {}},
        {"another key's note-on and note-off (velocity 0) on one frame", {{0x90, 40, 100}, {0x90, 40, 0}}, 1, {}},
        {"a note replaced on its own frame by the note", {}, 0, {{0x90, 40, 127}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto heard = noteAfter(c);
        const auto start = onset(heard, 0.0);
        ASSERT_TRUE(start) << "the note is never heard";
        EXPECT_EQ(*start, 0u) << "the note starts late";
        expectSameNoteStart(heard, fresh, false);
    }
}

}  // namespace
