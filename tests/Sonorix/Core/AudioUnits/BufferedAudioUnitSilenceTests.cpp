// Silence through a chain of framework units: a unit whose input is silent and whose kernel is at rest skips its
// work and passes the silence on with the silent-output render flag; one with a tail renders it out first, and
// every unit wakes with the sound on the first block that brings it.
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "OfflineChainRig.h"
#include "SXBooster.h"
#include "SXConnectionOperator.h"
#include "SXDCBlock.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

namespace {

using BufferedAudioUnitSilence = SonorixEngineFixture;

// Plays the node through a pass-through test unit, which keeps the render flags its pulls came back with.
TestAudioUnits::PassThroughUnit& playThroughProbe(OfflineChainRig& rig, const std::shared_ptr<SXNode>& node) {
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioUnit> probeUnit;
    AVAudioUnit::instantiate(TestAudioUnits::passThroughDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { probeUnit = u; });
    auto probe = std::make_shared<SXNode>(probeUnit, true);
    SXManager::engine()->connect(node->avAudioNode(), probeUnit, SXSettings::audioFormat());
    rig.play(probe);
    return dynamic_cast<TestAudioUnits::PassThroughUnit&>(*probeUnit->auAudioUnit());
}

TEST_F(BufferedAudioUnitSilence, ATailEndsInFlaggedSilenceAndTheNextSoundWakesTheChainAtOnce) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f);
    auto generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(source->avAudioUnit()->auAudioUnit());
    auto dcBlock = SXDCBlock::make(source);
    auto booster = SXBooster::make(dcBlock, 0.5);
    auto& heard = playThroughProbe(rig, booster);

    rig.renderChannels(2048);
    EXPECT_FALSE(heard.heardSilence());

    // The step down leaves the DC blocker ringing; its tail decays to exact zero, and only then is silence flagged.
    generator->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0);
    const auto tail = rig.renderChannels(OfflineChainRig::kBlock)[0];
    EXPECT_GT(SignalAnalysis::peak(tail), 0.1);
    EXPECT_FALSE(heard.heardSilence());
    bool flagged = false;
    for (int block = 0; block < 200 && !flagged; ++block) {
        const auto quiet = rig.renderChannels(OfflineChainRig::kBlock)[0];
        flagged = heard.heardSilence();
        if (flagged) {
            for (float sample : quiet) ASSERT_EQ(sample, 0.0f);
        }
    }
    EXPECT_TRUE(flagged) << "the tail never came to rest";
    rig.renderChannels(4 * OfflineChainRig::kBlock);  // skipped blocks stay silent
    EXPECT_TRUE(heard.heardSilence());

    generator->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.5f);
    const auto woken = rig.renderChannels(OfflineChainRig::kBlock)[0];
    EXPECT_FALSE(heard.heardSilence());
    EXPECT_FLOAT_EQ(woken[0], 0.25f);  // the step passes the DC blocker whole, then the booster halves it
}

TEST_F(BufferedAudioUnitSilence, AGainStillGlidingIsNotAtRest) {
    OfflineChainRig rig;
    auto source = rig.source(0);
    auto booster = SXBooster::make(source, 1);
    auto& heard = playThroughProbe(rig, booster);
    rig.renderChannels(OfflineChainRig::kBlock);
    EXPECT_TRUE(heard.heardSilence());

    booster->setRampDuration(1.0);
    booster->setGain(0.2);  // a second-long glide: silence in, silence out, but the booster is busy
    rig.renderChannels(OfflineChainRig::kBlock);
    EXPECT_FALSE(heard.heardSilence());
    rig.renderChannels(std::size_t(1.2 * SXSettings::sampleRate()));
    EXPECT_TRUE(heard.heardSilence());
}

}  // namespace
