// A host's run that brings more MIDI than the unit takes in one render: every event still acts, in order, at its
// frame.
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

class SubhowlPluginMIDIFloodTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kRun = 8192;
    // Where the event that follows the flood falls in its run, 125 ms in.
    static constexpr int64_t kAfter = 6000;
};

// A run holds thousands of mod-wheel messages, then one event: the event acts at its frame, not at the run's start
// nor never. The wheel, swept up and down, moves only the vibrato.
TEST_F(SubhowlPluginMIDIFloodTest, AnEventAfterThousandsInOneRunActsAtItsFrame) {
    using namespace SignalAnalysis;
    constexpr uint8_t kLearned = 20;
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> before;  // in the run before the flood's
        std::vector<std::vector<uint8_t>> first;   // at the flood run's first frame
        std::vector<uint8_t> after;                // at kAfter
        bool soundsBefore, soundsAfter;
    };
    const std::vector<Case> cases{
        {"the pedal let up after a note-off it holds", {{0x90, 36, 127}, {0xB0, 64, 127}}, {{0x80, 36, 0}},
         {0xB0, 64, 0}, true, false},
        {"a note-off", {{0x90, 36, 127}}, {}, {0x80, 36, 0}, true, false},
        {"Reset All Controllers after a note-off the pedal holds", {{0x90, 36, 127}, {0xB0, 64, 127}},
         {{0x80, 36, 0}}, {0xB0, 121, 0}, true, false},
        {"a learned controller to no volume", {{0x90, 36, 127}}, {}, {0xB0, kLearned, 0}, true, false},
        {"a note-on", {}, {}, {0x90, 36, 127}, false, true},
    };
    for (const int flood : {1021, 1100, 4100, 5000}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " after " << flood << " wheel messages");
            auto rig = makeRig(kRate);
            ASSERT_TRUE(rig->instance);
            rig->midi.resize(std::size_t(1) << 15);  // room for 5000 events
            rig->instance->connectPort(0, rig->midi.data());
            rig->clearMIDI();
            unitOf(*rig).conductor()->volumeMasterControl()->setMidiControllers({kLearned});
            rig->controls[portOf(P::modDepth)] = 0;            // the note holds its pitch
            rig->controls[portOf(P::superSustainEnable)] = 1;  // and its level until released
            rig->controls[portOf(P::release)] = 0;
            for (const auto& bytes : c.before) rig->add(0, bytes);
            playLeft(*rig, kRun, kRun);
            for (const auto& bytes : c.first) rig->add(0, bytes);
            for (int i = 0; i < flood; ++i)
                rig->add(100 + int64_t(i) * (kAfter - 200) / flood, {0xB0, 1, uint8_t(i % 128)});
            rig->add(kAfter, c.after);
            auto heard = playLeft(*rig, kRun, kRun);
            const auto next = playLeft(*rig, kRun, kRun);
            heard.insert(heard.end(), next.begin(), next.end());

            // Up to its frame, and once a release has ended.
            const float before = peak(slice(heard, 0, kAfter));
            const float last = peak(slice(heard, kAfter - 240, 240));
            EXPECT_EQ(before > 0.05f, c.soundsBefore) << "before its frame: " << before;
            if (c.soundsBefore) {
                EXPECT_GT(last, 0.9f * before) << "ended before its frame";
            }
            const float after = peak(slice(heard, kAfter + 2400, heard.size() - kAfter - 2400));
            EXPECT_EQ(after > 0.05f, c.soundsAfter) << "after its frame: " << after;
            if (c.soundsAfter) {
                std::size_t onset = 0;
                while (onset < heard.size() && heard[onset] == 0.0f) ++onset;
                EXPECT_EQ(onset, std::size_t(kAfter)) << "the note does not start at its frame";
            }
            EXPECT_EQ(unitOf(*rig).droppedScheduledEventCount(), 0u);
        }
    }
}

}  // namespace
