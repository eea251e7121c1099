/*
 * Checks a two-input crossfader, first through its node wiring and stored levels, then through the
 * audio it renders. Input one plays at 1 - balance and input two at balance, so the offline tests
 * feed sine tones of known amplitude and measure what survives at the output. Engine state is
 * shared through SXManager, so a rig and its nodes belong to one engine lifetime.
 */
#include "BalanceMixer.h"
#include "OfflineChainRig.h"
#include "SXConnectionOperator.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <limits>

class BalanceMixerTest : public SonorixEngineFixture {};

TEST_F(BalanceMixerTest, StartsHalfwayWithBothAttenuatorsFeedingTheOutputMixer) {
    auto node = BalanceMixer::make();
    EXPECT_EQ(node->balance(), 0.5);
    EXPECT_TRUE(node->isStarted());
    EXPECT_EQ(node->input1Attenuator()->volume(), 0.5);
    EXPECT_EQ(node->input2Attentuator()->volume(), 0.5);
    EXPECT_EQ(node->avAudioNode(), node->mixer()->avAudioNode());
    EXPECT_EQ(node->inputNode(), node->input1Attenuator()->avAudioNode());
    auto engine = SXManager::engine();
    for (const auto& attenuator : {node->input1Attenuator(), node->input2Attentuator()}) {
        const auto points = engine->outputConnectionPoints(attenuator->avAudioNode(), 0);
        // Must be fatal, since the next line indexes points[0].
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].node(), node->mixer()->avAudioNode());
    }
}

TEST_F(BalanceMixerTest, BalanceIsClampedAndSetsBothInputsLevels) {
    struct Case {
        double balance, stored;
    } cases[] = {{0, 0}, {0.25, 0.25}, {1, 1}, {1.4, 1}, {-0.3, 0}, {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        // The cases share one test body, so the fixture does not run between them; each pass needs
        // its own reset before building a rig.
        SXManager::resetForTesting();
        OfflineChainRig rig;
        auto first = rig.source(0.5f, 100);
        auto second = rig.source(0.25f, 300);
        auto node = BalanceMixer::make(first, second, 0.5);
        node->setBalance(c.balance);
        EXPECT_EQ(node->balance(), c.stored);
        EXPECT_DOUBLE_EQ(node->input1Attenuator()->volume(), 1 - c.stored);
        EXPECT_DOUBLE_EQ(node->input2Attentuator()->volume(), c.stored);

        rig.play(node);
        auto out = rig.render(8192);
        auto held = SignalAnalysis::slice(out, 2048, 4410);
        // At balance 0.25 the 100 Hz tone should measure 0.5 * 0.75 = 0.375 and the 300 Hz tone
        // 0.25 * 0.25 = 0.0625.
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(held, 100, 44100), 0.5 * (1 - c.stored), 0.005);
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(held, 300, 44100), 0.25 * c.stored, 0.005);
    }
}

TEST_F(BalanceMixerTest, ANaNBalanceChangesNothingAndConnectionsLandOnTheFirstInput) {
    OfflineChainRig rig;
    auto node = BalanceMixer::make();
    // Zero differs from the default 0.5, so a NaN that restored the default would show. It also
    // leaves input one at full level and input two silent.
    node->setBalance(0);
    node->setBalance(std::nan(""));
    EXPECT_EQ(node->balance(), 0.0);
    EXPECT_EQ(node->input2Attentuator()->volume(), 0.0);

    // The tone can only reach the output at its full 0.5 through input one; landing on input two
    // would render silence.
    rig.source(0.5f, 200) >> node;
    rig.play(node);
    auto out = rig.render(8192);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, 2048, 4410), 200, 44100), 0.5, 0.005);
}

TEST_F(BalanceMixerTest, DetachTakesItsThreeMixersOutOfTheEngine) {
    auto node = BalanceMixer::make();
    node->detach();
    for (const auto& mixer : {node->mixer(), node->input1Attenuator(), node->input2Attentuator()})
        EXPECT_EQ(mixer->avAudioNode()->engine(), nullptr);
}
