// A host's controllers, wheels and panics act at their frames in its block, among its notes, as the app's do.
#include "SXSamplerDSP.h"
#include "SignalAnalysis.h"
#include "SubhowlPluginSineFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class SubhowlPluginControllerTimingTest : public SubhowlPluginSineFixture {
protected:
    static constexpr double kRate = 48000;
    static constexpr uint32_t kBlock = 4096;
    static constexpr uint8_t kLearned = 20;
    using Events = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;

    // A note held from an earlier block (with the pedal down, when asked), then one block with `events`: that
    // block's output, and `more` blocks after it.
    std::vector<float> blockWith(bool pedalHeld, const Events& events, int more = 0) {
        auto rig = makeRig(kRate);
        EXPECT_TRUE(rig->instance);
        if (!rig->instance) return {};
        unitOf(*rig).conductor()->volumeMasterControl()->setMidiControllers({kLearned});
        rig->controls[portOf(P::modDepth)] = 0;            // the note holds its pitch
        rig->controls[portOf(P::superSustainEnable)] = 1;  // and its level until released
        rig->controls[portOf(P::release)] = 0;
        playLeft(*rig, 2 * kBlock, kBlock);
        rig->add(0, {0x90, 36, 127});
        if (pedalHeld) rig->add(0, {0xB0, 64, 127});
        playLeft(*rig, 3 * kBlock, kBlock);
        for (const auto& [frame, bytes] : events) rig->add(frame, bytes);
        return playLeft(*rig, std::size_t(1 + more) * kBlock, kBlock);
    }

    static std::optional<std::size_t> firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) return i;
        return std::nullopt;
    }
};

// Each case is played with its controller and without it: the two part at the controller's frame, within the
// sampler's own step of a chunk, neither before (the controller taken at the block's start) nor after (late).
TEST_F(SubhowlPluginControllerTimingTest, ControllersActAtTheirFramesAmongTheNotesOfTheirBlock) {
    constexpr int64_t kFrame = 3000;
    struct Case {
        const char* name;
        bool pedalHeld;
        Events others;              // in both plays
        std::vector<uint8_t> controller;  // at kFrame, in one play only
    };
    const std::vector<Case> cases{
        {"All Notes Off", false, {}, {0xB0, 123, 0}},
        {"the pedal let up after a note-off it holds", true, {{200, {0x80, 36, 0}}}, {0xB0, 64, 0}},
        {"the pedal pressed on a note-off's frame, before it", false, {}, {0xB0, 64, 127}},
        {"Reset All Controllers after a note-off the pedal holds", true, {{200, {0x80, 36, 0}}}, {0xB0, 121, 0}},
        {"a learned controller", false, {}, {0xB0, kLearned, 0}},
        {"the pitch wheel", false, {}, {0xE0, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Events with = c.others, without = c.others;
        with.emplace_back(kFrame, c.controller);
        if (c.controller == std::vector<uint8_t>{0xB0, 64, 127}) {
            // The note-off it holds comes on the same frame, after it.
            with.emplace_back(kFrame, std::vector<uint8_t>{0x80, 36, 0});
            without.emplace_back(kFrame, std::vector<uint8_t>{0x80, 36, 0});
        }
        const auto parted = firstDifference(blockWith(c.pedalHeld, with), blockWith(c.pedalHeld, without));
        ASSERT_TRUE(parted) << "no effect";
        EXPECT_GE(*parted, std::size_t(kFrame)) << "acts before its frame";
        EXPECT_LT(*parted, std::size_t(kFrame) + SonorixCore::SXSamplerDSP::kChunkSize) << "acts after its frame";
    }
}

// The pedal pressed after a note-off in the same block leaves the note to end.
TEST_F(SubhowlPluginControllerTimingTest, APedalAfterANoteOffInItsBlockLetsTheNoteEnd) {
    const auto played = blockWith(false, {{200, {0x80, 36, 0}}, {500, {0xB0, 64, 127}}}, 6);
    EXPECT_LT(SignalAnalysis::peak(SignalAnalysis::slice(played, played.size() / 2, played.size() / 2)), 1e-4)
        << "the note still sounds";
}

}  // namespace
