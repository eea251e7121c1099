/*
 * Checks SXMixer against the platform mixer node it wraps: what the wrapper stores, what it passes
 * on, and where its inputs land. Being started is tied to the volume, so stop() works by setting
 * it to 0 and start() by restoring a remembered one. Most tests only inspect the graph of the
 * shared SXManager engine; the last one switches that engine to offline rendering and measures the
 * sound.
 */
#include "SXMixer.h"

#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "SXConnectionOperator.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestAudioUnits.h"

#include <cmath>

namespace {

using SXMixerTest = SonorixEngineFixture;

// Builds a sine source from a test audio unit, setting frequency at parameter address 0 and
// amplitude at address 1. The unit type must be registered before it can be instantiated.
std::shared_ptr<SXNode> sineNode(float frequency, float amplitude) {
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioUnit> unit;
    // The callback has to run before this call returns, because the unit is dereferenced straight
    // afterwards.
    AVAudioUnit::instantiate(TestAudioUnits::sineDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { unit = u; });
    unit->auAudioUnit()->parameterTree()->parameterWithAddress(0)->setValue(frequency);
    unit->auAudioUnit()->parameterTree()->parameterWithAddress(1)->setValue(amplitude);
    return std::make_shared<SXNode>(unit, false);
}

TEST_F(SXMixerTest, NewMixerIsAttachedStartedAndLeavesThePlatformNodeAsMade) {
    auto mixer = SXMixer::make();
    EXPECT_EQ(mixer->avAudioNode(), mixer->mixerAU());
    EXPECT_FALSE(mixer->avAudioUnit());
    EXPECT_EQ(mixer->inputNode(), mixer->mixerAU());
    EXPECT_EQ(mixer->mixerAU()->engine(), SXManager::engine());
    EXPECT_EQ(mixer->volume(), 1.0);
    EXPECT_EQ(mixer->pan(), 1.0);  // stored only: the platform node stays centred
    EXPECT_EQ(mixer->mixerAU()->pan(), 0.0f);
    EXPECT_EQ(mixer->mixerAU()->outputVolume(), 1.0f);
    EXPECT_TRUE(mixer->isStarted());
    EXPECT_EQ(mixer->nextInput()->bus(), 0);
}

// Volume has a floor of 0 but no ceiling at 1: 2.5 passes through, while -0.5 and NaN become 0. A
// stored volume of 0 also makes the mixer count as stopped. Pan is held within -1 to 1.
TEST_F(SXMixerTest, VolumeAndPanAreClampedAndSent) {
    struct Case {
        double volume, storedVolume;
        bool started;
    };
    auto mixer = SXMixer::make();
    for (auto c : {Case{0.7, 0.7, true}, Case{-0.5, 0, false}, Case{0, 0, false}, Case{2.5, 2.5, true},
                   Case{NAN, 0, false}}) {
        mixer->setVolume(c.volume);
        EXPECT_EQ(mixer->volume(), c.storedVolume);
        EXPECT_EQ(mixer->mixerAU()->outputVolume(), float(c.storedVolume));
        EXPECT_EQ(mixer->isStarted(), c.started);
    }
    for (auto [pan, stored] : {std::pair{2.0, 1.0}, {-3.0, -1.0}, {-1.0, -1.0}, {0.25, 0.25}}) {
        mixer->setPan(pan);
        EXPECT_EQ(mixer->pan(), stored);
        EXPECT_EQ(mixer->mixerAU()->pan(), float(stored));
    }
}

TEST_F(SXMixerTest, StopRemembersTheVolumeThatStartRestores) {
    auto mixer = SXMixer::make();
    mixer->setVolume(0.7);
    mixer->stop();
    EXPECT_EQ(mixer->volume(), 0);
    mixer->stop();  // already stopped: the saved volume stays
    // Had the second stop() saved the current volume, 0 would be remembered here and start() could
    // not bring the sound back.
    EXPECT_EQ(mixer->lastKnownVolume(), 0.7);
    mixer->start();
    EXPECT_EQ(mixer->volume(), 0.7);
    mixer->setVolume(0.3);
    // Restoring the remembered 0.7 here would overwrite the 0.3 set while running, so start() acts
    // only on a stopped mixer.
    mixer->start();  // running: nothing changes
    EXPECT_EQ(mixer->volume(), 0.3);

    auto fresh = SXMixer::make();
    // Silenced through the volume and not through stop(), so the 0 is not remembered and start()
    // falls back to 1.
    fresh->setVolume(0);
    fresh->start();
    EXPECT_EQ(fresh->volume(), 1.0);  // never stopped: the initial remembered volume
}

TEST_F(SXMixerTest, InputsLandOnTheNextFreeBusesAndAddToTheirConnections) {
    auto a = std::make_shared<SXNode>(AVAudioNode::make(), false);
    auto b = std::make_shared<SXNode>(AVAudioNode::make(), false);
    // The null entry is skipped without using up a bus, which puts b on bus 1 and not 2.
    auto mixer = SXMixer::make({a, nullptr, b});
    auto engine = SXManager::engine();
    EXPECT_EQ(engine->inputConnectionPoint(mixer->mixerAU(), 0)->node(), a->avAudioNode());
    EXPECT_EQ(engine->inputConnectionPoint(mixer->mixerAU(), 1)->node(), b->avAudioNode());

    auto other = SXMixer::make();
    other->connectInput(nullptr);  // nothing
    other->connectInput(a);        // next free bus, a keeps feeding the first mixer
    // An explicit bus is taken as given, leaving a gap between 0 and 4.
    other->connectInput(b, 4);
    EXPECT_EQ(engine->inputConnectionPoint(other->mixerAU(), 0)->node(), a->avAudioNode());
    EXPECT_EQ(engine->inputConnectionPoint(other->mixerAU(), 4)->node(), b->avAudioNode());
    // One connection to each mixer: connecting to the second must add to the first, not replace
    // it.
    EXPECT_EQ(a->connectionPoints().size(), 2u);
}

TEST_F(SXMixerTest, DetachLeavesTheEngineOnlyWhenInOne) {
    auto mixer = SXMixer::make();
    mixer->detach();
    EXPECT_FALSE(mixer->mixerAU()->engine());
    EXPECT_NO_THROW(mixer->detach());
    auto source = std::make_shared<SXNode>(AVAudioNode::make(), false);
    mixer->connectInput(source);  // connecting attaches it again
    EXPECT_EQ(mixer->mixerAU()->engine(), SXManager::engine());
}

// A sine through a mixer at half volume into the manager's output, rendered offline.
TEST_F(SXMixerTest, RendersItsInputsScaledByItsVolume) {
    const double rate = 44100;
    auto engine = SXManager::engine();
    // Manual rendering is switched on before the engine starts, and 4096 is the largest block it
    // may then be asked for.
    engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, SXSettings::audioFormat(), 4096);

    auto low = sineNode(220, 0.4f);
    auto high = sineNode(1760, 0.2f);
    auto mixer = SXMixer::make();
    low >> mixer;
    high >> mixer;
    mixer->setVolume(0.5);
    SXManager::setOutput(mixer);
    SXManager::start();

    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), 4096);
    ASSERT_EQ(engine->renderOffline(4096, *buffer), AVAudioEngineManualRenderingStatus::success);
    std::vector<float> left(buffer->floatChannelData()[0], buffer->floatChannelData()[0] + 4096);

    // Two sines of peaks 0.2 and 0.1 after the volume: RMS sqrt((0.2^2 + 0.1^2) / 2).
    EXPECT_NEAR(SignalAnalysis::rms(left), std::sqrt((0.04 + 0.01) / 2), 0.005);
    // The 220 Hz tone has twice the amplitude of the other, so it must be the dominant one.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(left, rate), 220, 3);

    // Stopping the mixer sets its volume to 0 while the engine keeps running, so rendering still
    // succeeds but delivers silence.
    mixer->stop();
    ASSERT_EQ(engine->renderOffline(1024, *buffer), AVAudioEngineManualRenderingStatus::success);
    std::vector<float> stopped(buffer->floatChannelData()[0], buffer->floatChannelData()[0] + 1024);
    EXPECT_TRUE(SignalAnalysis::isSilent(stopped));
}

}  // namespace
