/*
 * Checks two reverb nodes that wrap platform audio units: how a mix set on the node reaches the
 * unit, where values are clamped, and what stop and start do to the mix. The nodes take a mix from
 * 0 to 1 while the units hold 0 to 100 percent, so the tests read both sides. The first two tests
 * only set and read values; the last one renders both nodes in series.
 */
#include "BuiltInReverb.h"
#include "MusicDevice.h"
#include "OfflineChainRig.h"
#include "SXReverb.h"
#include "SXReverb2.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

namespace {

using SXPlatformReverbsTest = SonorixEngineFixture;

// Asks the unit itself, past the node's accessors, so a test can tell whether a setter got as far
// as the unit.
float unitValue(AudioUnit unit, AudioUnitParameterID id) {
    AudioUnitParameterValue v = 0;
    AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v);
    return v;
}

}  // namespace

TEST_F(SXPlatformReverbsTest, TheReverbClampsItsMixAndStopsByMutingIt) {
    auto reverb = SXReverb::make(nullptr, 0.3);
    EXPECT_EQ(reverb->avAudioNode(), std::static_pointer_cast<AVAudioNode>(reverb->reverbAU()));
    EXPECT_FLOAT_EQ(reverb->reverbAU()->wetDryMix(), 30);
    reverb->setDryWetMix(1.5);
    EXPECT_EQ(reverb->dryWetMix(), 1);
    EXPECT_FLOAT_EQ(reverb->reverbAU()->wetDryMix(), 100);
    reverb->setDryWetMix(-0.2);
    EXPECT_EQ(reverb->dryWetMix(), 0);
    reverb->setDryWetMix(0.4);
    reverb->stop();
    EXPECT_EQ(reverb->dryWetMix(), 0);
    // A second stop must not store the muted 0 as the mix to come back to, or start would restore
    // silence instead of 0.4.
    reverb->stop();
    EXPECT_EQ(reverb->lastKnownMix(), 0.4);
    reverb->start();
    EXPECT_EQ(reverb->dryWetMix(), 0.4);
    reverb->loadFactoryPreset(AVAudioUnitReverbPreset::cathedral);
    EXPECT_EQ(unitValue(reverb->reverbAU()->audioUnit(), BuiltInReverb::RoomType), 8.0f);
    EXPECT_EQ(reverb->dryWetMix(), 0.4);
    auto fresh = SXReverb::make();
    fresh->setIsStarted(false);
    fresh->start();
    EXPECT_EQ(fresh->dryWetMix(), 0.5);
}

TEST_F(SXPlatformReverbsTest, TheSecondReverbClampsInItsSettersButNotInItsInitialiser) {
    auto made = SXReverb2::make(nullptr, 2);
    EXPECT_EQ(made->dryWetMix(), 2);
    EXPECT_FLOAT_EQ(unitValue(made->internalAU(), 0), 100);  // the unit itself holds 0 ... 100 %
    auto reverb = SXReverb2::make(nullptr, 0.25);
    EXPECT_FLOAT_EQ(unitValue(reverb->internalAU(), 0), 25);
    // Unlike the first reverb, this node's output is not the effect unit itself.
    EXPECT_NE(reverb->avAudioNode(), std::static_pointer_cast<AVAudioNode>(reverb->internalEffect()));
    reverb->setGain(30);
    EXPECT_EQ(reverb->gain(), 20);
    reverb->setRandomizeReflections(0);
    EXPECT_EQ(reverb->randomizeReflections(), 1);
    reverb->setMinDelayTime(0);
    EXPECT_EQ(reverb->minDelayTime(), 0.0001);
    // 0.00005 lies below the floor shared by both delay times, so it is raised to 0.0001.
    reverb->setMaxDelayTime(0.00005);
    EXPECT_EQ(reverb->maxDelayTime(), 0.0001);
    reverb->setMinDelayTime(0.5);
    EXPECT_FLOAT_EQ(unitValue(reverb->internalAU(), 2), 0.5f);
    reverb->stop();
    EXPECT_EQ(reverb->dryWetMix(), 0);
    EXPECT_FLOAT_EQ(unitValue(reverb->internalAU(), 0), 0);
    reverb->start();
    EXPECT_EQ(reverb->dryWetMix(), 0.25);
}

TEST_F(SXPlatformReverbsTest, BothConnectAndRenderThroughTheirPlatformUnit) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 440);
    auto reverb = SXReverb::make(source, 1);
    auto second = SXReverb2::make(reverb, 1);
    rig.play(second);
    const auto out = rig.render(44100);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    // The level is measured on the second half second, after the reverbs have had time to build
    // up.
    EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(out, 22050, 22050)), 0.001);
}
