/*
 * Checks a node that changes speed and pitch independently, in two ways. The settings tests make
 * the node without an input and compare its getters with the values held by the audio unit beneath
 * it. The sound tests build an offline rig inside the running engine, play a 440 Hz sine through
 * the node, discard the first frames and analyse the rest.
 */
#include "SXTimePitch.h"

#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TimePitchAudioUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using SXTimePitchTest = SonorixEngineFixture;

const TimePitchAudioUnit& unitOf(const SXTimePitch& node) {
    // The cast is unchecked, so it holds only while the node's unit really is a
    // TimePitchAudioUnit. The unit keeps floats and the node doubles, which is why the tests read
    // both.
    return static_cast<const TimePitchAudioUnit&>(*node.timePitchAU()->auAudioUnit());
}

}  // namespace

TEST_F(SXTimePitchTest, EachSettingIsClampedStoredAndSetOnTheUnitAtOnce) {
    auto node = SXTimePitch::make(nullptr, 2, 100, 4);
    EXPECT_EQ(node->rate(), 2);
    EXPECT_EQ(unitOf(*node).rate(), 2.0f);
    EXPECT_EQ(unitOf(*node).pitch(), 100.0f);
    EXPECT_EQ(unitOf(*node).overlap(), 4.0f);
    struct Case {
        const char* key;
        double assigned, stored;
    };
    // The last case for each key lies in range and leaves 0.5, -700 and 12 behind. The NaN checks
    // below expect exactly those values, so reordering the cases breaks them.
    const Case cases[] = {{"rate", 0.01, 0.03125}, {"rate", 40, 32},       {"rate", 0.5, 0.5},
                          {"pitch", 3000, 2400},   {"pitch", -3000, -2400}, {"pitch", -700, -700},
                          {"overlap", 1, 3},       {"overlap", 40, 32},     {"overlap", 12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.assigned));
        node->setValue(NSNumber(c.assigned), c.key);
        const std::string key = c.key;
        const double stored = key == "rate" ? node->rate() : key == "pitch" ? node->pitch() : node->overlap();
        const float onUnit = key == "rate"    ? unitOf(*node).rate()
                             : key == "pitch" ? unitOf(*node).pitch()
                                              : unitOf(*node).overlap();
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(onUnit, float(c.stored));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    node->setRate(nan);
    node->setPitch(nan);
    node->setOverlap(nan);
    EXPECT_EQ(node->rate(), 0.5);
    EXPECT_EQ(node->pitch(), -700);
    EXPECT_EQ(node->overlap(), 12);
    EXPECT_EQ(unitOf(*node).rate(), 0.5f);
}

TEST_F(SXTimePitchTest, StopBypassesTheUnitAndLeavesTheSettings) {
    auto node = SXTimePitch::make(nullptr, 2, 300, 6);
    EXPECT_TRUE(node->isStarted());
    node->stop();
    EXPECT_FALSE(node->isStarted());
    EXPECT_TRUE(node->timePitchAU()->bypass());
    EXPECT_EQ(node->rate(), 2);
    EXPECT_EQ(node->pitch(), 300);
    EXPECT_EQ(node->overlap(), 6);
    node->start();
    EXPECT_TRUE(node->isStarted());
    EXPECT_FALSE(node->timePitchAU()->bypass());
}

// Speed and pitch by analysis: the pitch moves by the cents whatever the rate, and the source runs `rate`
// input frames for every frame out.
TEST_F(SXTimePitchTest, PitchMovesByItsCentsAndRateSetsHowFastTheInputIsTaken) {
    struct Case {
        double rate, cents, frequency;
    };
    // 700 cents are seven semitones, 440 x 2^(7/12), about 659.3 Hz. Rates 2 and 0.5 with 0 cents
    // must stay at 440, which shows that speed alone does not move the pitch.
    for (const Case c : {Case{1, 1200, 880}, Case{1, -1200, 220}, Case{2, 0, 440}, Case{0.5, 0, 440},
                         Case{1, 0, 440}, Case{2, 700, 440 * std::exp2(7.0 / 12)}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.cents));
        OfflineChainRig rig;
        auto source = rig.source(0.25f, 440);
        auto node = SXTimePitch::make(source, c.rate, c.cents);
        rig.play(node);
        const double rate = SXSettings::sampleRate();
        rig.render(8192);
        const auto out = rig.render(16384);
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(out, rate, 50, 0, 16384), c.frequency, 3);
        EXPECT_NEAR(SignalAnalysis::rms(out), 0.25 / std::sqrt(2.0), 0.02);
        const auto last = source->avAudioUnitOrNode()->lastRenderTime();
        ASSERT_TRUE(last);
        const double taken = double(last->sampleTime());
        // 24576 frames come out in all, so rate 2 should take about 49152 from the source and rate
        // 0.5 about 12288. The tolerance leaves room for input pulled in advance.
        const double expected = c.rate * (8192 + 16384);
        EXPECT_NEAR(taken, expected, 4096);
        TearDown();  // a fresh engine for the next case
        SetUp();
    }
}

TEST_F(SXTimePitchTest, BypassGivesTheInputUnchanged) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 440);
    auto node = SXTimePitch::make(source, 2, 1200);
    rig.play(node);
    rig.render(4096);
    node->stop();
    // These frames are dropped so that the switch to bypass is not measured. Still processed, the
    // tone would sit at 880 Hz and leave little at 440.
    rig.render(512);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(rig.render(8192), 440, SXSettings::sampleRate()), 0.25, 1e-4);
}
