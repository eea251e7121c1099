/*
 * Checks that SXDryWetMixer turns one balance into two attenuator volumes, takes ordinary
 * connections on its dry side, and mixes two tones in the matching proportion.
 */
#include "SXDryWetMixer.h"

#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <memory>

namespace {

using SXDryWetMixerTest = SonorixEngineFixture;

TEST_F(SXDryWetMixerTest, BalanceIsClampedAndSplitLinearly) {
    auto node = SXDryWetMixer::make();
    EXPECT_EQ(node->avAudioNode(), node->mixer()->avAudioNode());
    EXPECT_EQ(node->input1Attenuator()->volume(), 0.5);
    EXPECT_EQ(node->input2Attentuator()->volume(), 0.5);
    struct Case {
        double balance, stored;
    };
    // The volumes add up to 1: a balance of 0.25 gives 0.75 to input 1 and 0.25 to input 2. Values
    // outside 0 to 1 take the nearest end, so 7 plays only input 2.
    for (auto c : {Case{0, 0}, Case{1, 1}, Case{0.25, 0.25}, Case{-0.5, 0}, Case{7, 1}}) {
        node->setBalance(c.balance);
        EXPECT_EQ(node->balance(), c.stored);
        EXPECT_EQ(node->input1Attenuator()->volume(), 1 - c.stored);
        EXPECT_EQ(node->input2Attentuator()->volume(), c.stored);
    }
    node->setIsStarted(false);
    EXPECT_FALSE(node->isStarted());
}

// Connecting to the node as a whole reaches input 1, each source on its next bus. The wet side has
// to be addressed through wetInput().
TEST_F(SXDryWetMixerTest, ConnectionsLandOnTheDryInput) {
    auto node = SXDryWetMixer::make();
    auto a = std::make_shared<SXNode>(AVAudioNode::make(), false);
    auto b = std::make_shared<SXNode>(AVAudioNode::make(), false);
    a->connect(node);
    b->connect(node);
    EXPECT_EQ(a->connectionPoints()[0].node(), node->input1Attenuator()->avAudioNode());
    EXPECT_EQ(b->connectionPoints()[0].node(), node->input1Attenuator()->avAudioNode());
    EXPECT_EQ(b->connectionPoints()[0].bus(), 1u);
    EXPECT_EQ(node->wetInput().node(), node->input2Attentuator()->avAudioNode());
    EXPECT_EQ(node->dryInput().bus(), 0u);

    node->detach();
    EXPECT_FALSE(node->mixer()->avAudioNode()->engine());
    EXPECT_FALSE(node->input2Attentuator()->avAudioNode()->engine());
    // A second detach finds the nodes outside any engine and must still return quietly.
    EXPECT_NO_THROW(node->detach());
}

// A balance of 0.8 leaves the 220 Hz tone 0.5 * 0.2 = 0.1 and the 1760 Hz tone 0.5 * 0.8 = 0.4.
// Different frequencies let each share be measured in the sum.
TEST_F(SXDryWetMixerTest, PlaysEachInputAtItsShare) {
    OfflineChainRig rig;
    auto node = SXDryWetMixer::make(rig.source(0.5f, 220), rig.source(0.5f, 1760), 0.8);
    EXPECT_EQ(node->balance(), 0.8);
    rig.play(node);
    auto out = rig.render(8192);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 220, 44100), 0.1, 0.01);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 1760, 44100), 0.4, 0.02);
}

}  // namespace
