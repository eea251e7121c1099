// A silent instrument costs nothing: from the start, and once a released note's tail has ended, every stage from
// the bank's samplers to the final DC blocker skips silence or says it made silence, so the render flag for silent
// output reaches the end of the chain; a note wakes the chain on its first block with the sound it makes anyway.
#include "AVAudioEngine.h"
#include "AVAudioRenderGraph.h"
#include "AVAudioUnit.h"
#include "OfflineChainRig.h"
#include "SXManager.h"
#include "SonorixEngineFixture.h"
#include "Subhowl.h"
#include "TestAudioUnits.h"
#include "TunedWaveBundle.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

namespace {

class SubhowlSilence : public SonorixEngineFixture {
protected:
    void TearDown() override {
        Bundle::unregisterAll();
        SonorixEngineFixture::TearDown();
    }

    // Plays the instrument through a pass-through test unit that keeps the flags its pulls came back with.
    static TestAudioUnits::PassThroughUnit& playThroughProbe(OfflineChainRig& rig, const Subhowl& instrument) {
        TestAudioUnits::registerAll();
        std::shared_ptr<AVAudioUnit> probeUnit;
        AVAudioUnit::instantiate(TestAudioUnits::passThroughDescription(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { probeUnit = u; });
        auto probe = std::make_shared<SXNode>(probeUnit, true);
        SXManager::engine()->connect(instrument.finalDCBlock()->avAudioNode(), probeUnit, SXSettings::audioFormat());
        rig.play(probe);
        return dynamic_cast<TestAudioUnits::PassThroughUnit&>(*probeUnit->auAudioUnit());
    }

    // Renders block by block until the end of the chain flags silence; the blocks rendered, or none.
    static std::optional<int> blocksUntilSilence(OfflineChainRig& rig, const TestAudioUnits::PassThroughUnit& probe,
                                                 int limit) {
        for (int block = 1; block <= limit; ++block) {
            const auto out = rig.renderChannels(OfflineChainRig::kBlock);
            if (!probe.heardSilence()) continue;
            for (const auto& channel : out)
                for (float sample : channel) EXPECT_EQ(sample, 0.0f);
            return block;
        }
        return std::nullopt;
    }
};

TEST_F(SubhowlSilence, SilenceIsFlaggedThroughTheWholeChainAndANoteWakesItWithTheSameSound) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110, 0.5}});
    Subhowl instrument;
    instrument.selectSound(0);
    // Without the master volume's glide, both notes below play at the same level.
    instrument.core()->samplers().front()->internalAU()->setParameterImmediatelyWithAddress(0, 1);
    OfflineChainRig rig;
    auto& probe = playThroughProbe(rig, instrument);

    // From the start every stage is at rest.
    ASSERT_EQ(blocksUntilSilence(rig, probe, 40), std::optional<int>(1));

    // The note sounds from its first block; the silence flag stays off while anything rings.
    const auto playAndRelease = [&] {
        instrument.core()->play(45, 100, 0, 0);
        auto note = rig.renderChannels(OfflineChainRig::kBlock);
        EXPECT_FALSE(probe.heardSilence());
        for (int block = 0; block < 8; ++block) {
            const auto more = rig.renderChannels(OfflineChainRig::kBlock);
            EXPECT_FALSE(probe.heardSilence());
            for (std::size_t c = 0; c < note.size(); ++c) note[c].insert(note[c].end(), more[c].begin(), more[c].end());
        }
        instrument.stop(45, 0, 0);
        return note;
    };
    playAndRelease();

    // After the release and the filters' tails, silence is flagged again and lasts.
    const auto settle = [&] {
        const auto tail = blocksUntilSilence(rig, probe, 400);
        ASSERT_TRUE(tail.has_value()) << "the chain never came to rest after the release";
        EXPECT_GT(*tail, 1);
        rig.renderChannels(8 * OfflineChainRig::kBlock);
        EXPECT_TRUE(probe.heardSilence());
    };
    settle();

    // Woken from rest, a note sounds exactly as it did the last time it was woken from rest.
    const auto woken = playAndRelease();
    settle();
    const auto again = playAndRelease();
    ASSERT_EQ(again.size(), woken.size());
    for (std::size_t c = 0; c < woken.size(); ++c) {
        ASSERT_EQ(again[c].size(), woken[c].size());
        for (std::size_t i = 0; i < woken[c].size(); ++i)
            ASSERT_EQ(again[c][i], woken[c][i]) << "channel " << c << " frame " << i;
    }
}

// Something arrives from another thread while the instrument rests: from then on, through a note played after it,
// the sound is bit for bit what a graph that asks every unit every cycle whether it may rest plays. A resting graph
// takes its units' last answers as given until something arrives; an arrival it missed would leave a stage resting
// that had to render.
struct Arrival {
    const char* name;
    std::function<void(Subhowl&)> arrive;
};

void PrintTo(const Arrival& arrival, std::ostream* os) { *os << arrival.name; }

class SubhowlRestArrival : public SubhowlSilence, public ::testing::WithParamInterface<Arrival> {
protected:
    void TearDown() override {
        AVAudioRenderGraph::setRestsOnLastAnswers(true);
        SubhowlSilence::TearDown();
    }

    // The left and right channels after the arrival, in cycles of 64 frames.
    std::vector<float> heardAfterArrival(bool restsOnLastAnswers) {
        AVAudioRenderGraph::setRestsOnLastAnswers(restsOnLastAnswers);
        SXManager::resetForTesting();
        DispatchQueue::main().drain();
        Subhowl instrument;
        instrument.selectSound(0);
        OfflineChainRig rig;
        rig.play(instrument.finalDCBlock());
        std::vector<float> heard;
        const auto render = [&](int cycles) {
            for (int i = 0; i < cycles; ++i)
                for (const auto& channel : rig.renderChannels(64)) heard.insert(heard.end(), channel.begin(), channel.end());
        };
        render(20);
        heard.clear();
        std::thread(GetParam().arrive, std::ref(instrument)).join();
        render(12);
        std::thread([&] { instrument.core()->play(45, 100, 0, 0); }).join();
        render(24);
        std::thread([&] { instrument.stop(45, 0, 0); }).join();
        render(40);
        return heard;
    }
};

TEST_P(SubhowlRestArrival, IsHeardAsByAGraphAskingEveryCycle) {
    TunedWaveBundle bundle({{"a NOTE 45.wav", 110, 0.5}});
    const auto asked = heardAfterArrival(false);
    const auto kept = heardAfterArrival(true);
    ASSERT_EQ(kept.size(), asked.size());
    bool sounded = false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(kept[i]), std::bit_cast<uint32_t>(asked[i])) << "sample " << i;
        sounded = sounded || asked[i] != 0;
    }
    EXPECT_TRUE(sounded);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, SubhowlRestArrival,
    ::testing::Values(
        Arrival{"NoteThroughTheEventQueue", [](Subhowl& s) { s.core()->play(45, 90, 0, 0); }},
        Arrival{"NoteThroughTheSamplersOwnCall",
                [](Subhowl& s) { s.core()->samplers().front()->internalAU()->playNote(45, 90, 0); }},
        Arrival{"SamplerVolumeFromItsTree", [](Subhowl& s) { s.core()->samplers().front()->setMasterVolume(0.5); }},
        Arrival{"SamplerVolumeJump",
                [](Subhowl& s) {
                    s.core()->samplers().front()->internalAU()->setParameterImmediatelyWithAddress(0, 0.25f);
                }},
        Arrival{"VibratoDepth", [](Subhowl& s) { s.setVibratoDepth(1); }},
        Arrival{"TremoloDepth", [](Subhowl& s) { s.tremolo()->setDepth(1); }},
        Arrival{"CrusherMix", [](Subhowl& s) { s.crusher()->setMix(1); }},
        Arrival{"LowPassBypass",
                [](Subhowl& s) { s.filter()->internalEffect()->auAudioUnit()->setShouldBypassEffect(true); }},
        Arrival{"LowPassCutoff", [](Subhowl& s) { s.filter()->setCutoffFrequency(300); }},
        Arrival{"LowPassReset", [](Subhowl& s) { s.filter()->internalEffect()->auAudioUnit()->reset(); }},
        Arrival{"SampleReload", [](Subhowl& s) { s.loadSound(0); }}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return std::string(info.param.name); });

}  // namespace
