/*
 * Checks the distortion node and the ring modulator by writing through the node and reading the
 * platform unit's parameters back. Both nodes store fractions for mixes and send them times a
 * hundred, and both mute through the unit's final mix when stopped. The last test renders a tone
 * to hear the modulation itself.
 */
#include "SXDistortion.h"
#include "SXRingModulator.h"

#include "AudioComponentDescriptions.h"
#include "BuiltInDistortion.h"
#include "MusicDevice.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using D = BuiltInDistortion;
using SXDistortionTest = SonorixEngineFixture;

// Takes the unit and not a node, so it serves both node types. A failed read is reported by the
// expectation and returns 0.
float unitValue(const std::shared_ptr<AVAudioUnitEffect>& au, AudioUnitParameterID id) {
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(au->audioUnit(), id, kAudioUnitScope_Global, 0, &value), 0);
    return value;
}

}  // namespace

TEST_F(SXDistortionTest, SettersClampStoreAndSendWithPercentagesTimesAHundred) {
    auto node = SXDistortion::make();
    EXPECT_EQ(SXDistortion::ComponentDescription().componentManufacturer, fourCC("appl"));
    EXPECT_EQ(SXDistortion::ComponentDescription().componentSubType, fourCC("dist"));
    // The defaults reach the unit in identifier order.
    const float defaults[16] = {0.1f, 1, 50, 50, 0, 50, 50, 50, 50, 50, 100, 100, 50, 0, -6, 50};
    for (AudioUnitParameterID id = 0; id < 16; ++id) EXPECT_FLOAT_EQ(unitValue(node->au(), id), defaults[id]) << id;

    struct Case {
        std::function<void(double)> set;
        std::function<double()> get;
        double assigned, stored;
        AudioUnitParameterID id;
        float sent;
    };
    // Limits apply before scaling: cubic term 1.5 is stored as 1 and sent as 100. Delay, gain and
    // frequency go out unscaled, so 1000 is stored and sent as 500.
    const Case cases[] = {
        {[&](double v) { node->setDelay(v); }, [&] { return node->delay(); }, 0, 0.1, D::Delay, 0.1f},
        {[&](double v) { node->setDelay(v); }, [&] { return node->delay(); }, 1000, 500, D::Delay, 500},
        {[&](double v) { node->setSoftClipGain(v); }, [&] { return node->softClipGain(); }, -100, -80, D::SoftClipGain, -80},
        {[&](double v) { node->setRingModFreq1(v); }, [&] { return node->ringModFreq1(); }, 0.2, 0.5, D::RingModFreq1, 0.5f},
        {[&](double v) { node->setDelayMix(v); }, [&] { return node->delayMix(); }, 0.37, 0.37, D::DelayMix, 37},
        {[&](double v) { node->setCubicTerm(v); }, [&] { return node->cubicTerm(); }, 1.5, 1, D::CubicTerm, 100},
        {[&](double v) { node->setRounding(v); }, [&] { return node->rounding(); }, -1, 0, D::Rounding, 0},
    };
    for (const Case& c : cases) {
        c.set(c.assigned);
        EXPECT_DOUBLE_EQ(c.get(), c.stored) << c.id;
        EXPECT_FLOAT_EQ(unitValue(node->au(), c.id), c.sent) << c.id;
        c.set(std::numeric_limits<double>::quiet_NaN());  // changes nothing
        EXPECT_DOUBLE_EQ(c.get(), c.stored) << c.id;
    }
    EXPECT_EQ(node->value("decay").value<double>(), 1.0);
    // A write by key takes the same path to the unit as the setter, scaling included: 0.25 arrives
    // as 25.
    node->setValue(NSNumber(0.25), "finalMix");
    EXPECT_FLOAT_EQ(unitValue(node->au(), D::FinalMix), 25);

    auto unclamped = SXDistortion::make(nullptr, 1000);  // initialisers store as given
    EXPECT_EQ(unclamped->delay(), 1000);
}

TEST_F(SXDistortionTest, StopMutesTheFinalMixOnceAndStartRestoresIt) {
    auto node = SXDistortion::make();
    node->start();  // already started: nothing
    EXPECT_EQ(node->finalMix(), 0.5);
    node->setFinalMix(0.8);
    node->stop();
    EXPECT_FALSE(node->isStarted());
    EXPECT_EQ(unitValue(node->au(), D::FinalMix), 0);
    // By now the unit's mix is muted, so saving again would lose the 0.8 that start has to bring
    // back.
    node->stop();  // the second saves nothing
    EXPECT_EQ(node->lastKnownMix(), 0.8);
    node->setFinalMix(0.3);  // written at once while stopped ...
    EXPECT_FLOAT_EQ(unitValue(node->au(), D::FinalMix), 30);
    node->start();  // ... and replaced by the saved mix
    EXPECT_TRUE(node->isStarted());
    EXPECT_FLOAT_EQ(unitValue(node->au(), D::FinalMix), 80);
    node->detach();  // stops first
    EXPECT_FALSE(node->isStarted());
    EXPECT_FALSE(node->au()->engine());
}

// The ring modulator's mix goes to the unit's final mix, while the unit's own ring modulation mix
// stays at 100. Changing the node's mix to 0.37 must therefore move only the final mix, to 37.
TEST_F(SXDistortionTest, TheRingModulatorFixesItsOwnMixAndDrivesTheFinalMix) {
    auto node = SXRingModulator::make(nullptr, 200, 300, 0.25, 0.6);
    EXPECT_EQ(unitValue(node->au(), D::RingModMix), 100);
    EXPECT_EQ(unitValue(node->au(), D::RingModFreq1), 200);
    EXPECT_EQ(unitValue(node->au(), D::RingModFreq2), 300);
    EXPECT_EQ(unitValue(node->au(), D::RingModBalance), 25);
    EXPECT_FLOAT_EQ(unitValue(node->au(), D::FinalMix), 60);
    // The stored value is checked here, not the unit's. The same 0.2 given to SXDistortion's
    // setRingModFreq1 is stored as 0.5.
    node->setFrequency1(0.2);  // the ring modulator allows 0.1 Hz; the unit itself holds 0.5
    EXPECT_EQ(node->frequency1(), 0.2);
    node->setMix(0.37);
    EXPECT_FLOAT_EQ(unitValue(node->au(), D::FinalMix), 37);
    EXPECT_EQ(unitValue(node->au(), D::RingModMix), 100);
    node->stop();
    // Repeated so that a stop which saved the muted mix would fail the next check.
    node->stop();
    EXPECT_EQ(node->lastKnownMix(), 0.37);
    node->start();
    EXPECT_EQ(node->mix(), 0.37);
}

TEST_F(SXDistortionTest, RingModulationGivesSidebandsAtTheSumAndDifference) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 1000);
    // Both frequencies are 150 Hz, so a 1000 Hz tone has just one pair of sidebands to look for,
    // at 1000 - 150 = 850 and 1000 + 150 = 1150 Hz. Mix 1 leaves out the dry tone.
    auto node = SXRingModulator::make(source, 150, 150, 0, 1);
    rig.play(node);
    // Discarded, so the start of the sound stays out of the measurement.
    rig.render(4096);
    const auto out = rig.render(16384);
    const double rate = SXSettings::sampleRate();
    const double lower = SignalAnalysis::toneAmplitude(out, 850, rate);
    const double upper = SignalAnalysis::toneAmplitude(out, 1150, rate);
    EXPECT_GT(lower, 0.02);
    EXPECT_GT(upper, 0.02);
    // What is left of the input tone must be under a fifth of the weaker sideband: with sidebands
    // of 0.1, below 0.02.
    EXPECT_LT(SignalAnalysis::toneAmplitude(out, 1000, rate), 0.2 * std::min(lower, upper));
}
