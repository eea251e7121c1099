/*
 * Checks a node whose rate moves speed and pitch together, and whose started state follows from
 * that rate: 1 counts as stopped. Without an input, the tests compare the node's rate with its
 * unit's after clamping, stopping and starting. With a 440 Hz source in an offline rig, they
 * measure the frequency, level and frames taken.
 */
#include "SXVariSpeed.h"

#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using SXVariSpeedTest = SonorixEngineFixture;

}  // namespace

TEST_F(SXVariSpeedTest, TheRateIsClampedAndSetOnTheUnitAtOnce) {
    auto node = SXVariSpeed::make(nullptr, 2);
    EXPECT_EQ(node->rate(), 2);
    EXPECT_EQ(node->variSpeedAU()->rate(), 2.0f);
    struct Case {
        double assigned, stored;
    };
    // The range is 0.25 to 4, so -3 ends at 0.25. That last case also sets the value the NaN
    // assignment below must leave alone.
    for (const Case c : {Case{0.1, 0.25}, Case{5, 4}, Case{0.5, 0.5}, Case{-3, 0.25}}) {
        node->setRate(c.assigned);
        EXPECT_EQ(node->rate(), c.stored) << c.assigned;
        EXPECT_EQ(node->variSpeedAU()->rate(), float(c.stored)) << c.assigned;
    }
    node->setRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(node->rate(), 0.25);
    node->setValue(NSNumber(3.0), "rate");
    EXPECT_EQ(node->rate(), 3.0);
}

TEST_F(SXVariSpeedTest, StopSetsRateOneAndStartRestoresTheSavedRateWithoutAGuard) {
    auto node = SXVariSpeed::make(nullptr, 2);
    EXPECT_TRUE(node->isStarted());
    node->stop();
    EXPECT_EQ(node->rate(), 1);
    EXPECT_FALSE(node->isStarted());
    node->start();
    EXPECT_EQ(node->rate(), 2);
    EXPECT_TRUE(node->isStarted());
    // Two stops in a row: the second saves 1.0, and start() then leaves the node stopped.
    node->stop();
    node->stop();
    EXPECT_EQ(node->lastKnownRate(), 1.0);
    node->start();
    EXPECT_EQ(node->rate(), 1.0);
    EXPECT_FALSE(node->isStarted());

    // A node made at rate 1 has no other rate to restore, so start() cannot make it count as
    // started.
    auto still = SXVariSpeed::make(nullptr, 1);
    EXPECT_FALSE(still->isStarted());
    still->start();
    EXPECT_EQ(still->rate(), 1.0);
}

TEST_F(SXVariSpeedTest, RateTwoDoublesTheFrequencyAndBypassGivesTheInput) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 440);
    auto node = SXVariSpeed::make(source, 2);
    rig.play(node);
    const double rate = SXSettings::sampleRate();
    rig.render(8192);
    const auto fast = rig.render(16384);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(fast, rate, 50, 0, 16384), 880, 2);
    EXPECT_NEAR(SignalAnalysis::rms(fast), 0.25 / std::sqrt(2.0), 0.01);
    // The source ran on its own clock, two frames for every frame out.
    const auto last = source->avAudioUnitOrNode()->lastRenderTime();
    ASSERT_TRUE(last);
    EXPECT_GE(last->sampleTime(), 2 * (8192 + 16384) - 2048);

    node->setRate(0.5);
    rig.render(8192);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(rig.render(16384), rate, 50, 0, 16384), 220, 1);

    // Bypass is set on the unit because the node's stop() would change the rate to 1. The rate
    // stays 0.5 here, so a full 440 Hz tone can only come from the bypass.
    node->variSpeedAU()->setBypass(true);
    rig.render(512);
    const auto dry = rig.render(8192);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(dry, 440, rate), 0.25, 1e-4);
}
