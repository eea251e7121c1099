#include "SXDecimator.h"

#include "AudioComponentDescriptions.h"
#include "BuiltInDistortion.h"
#include "MusicDevice.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using SXDecimatorTest = SonorixEngineFixture;
using D = BuiltInDistortion;

float unitValue(const SXDecimator& node, AudioUnitParameterID id) {
    AudioUnitParameterValue value = -1;
    EXPECT_EQ(AudioUnitGetParameter(node.au()->audioUnit(), id, kAudioUnitScope_Global, 0, &value), 0);
    return value;
}

TEST_F(SXDecimatorTest, WrapsThePlatformsDistortionUnitWithOnlyDecimationOn) {
    const auto description = SXDecimator::ComponentDescription();
    EXPECT_EQ(description.componentType, fourCC("aufx"));
    EXPECT_EQ(description.componentSubType, fourCC("dist"));
    EXPECT_EQ(description.componentManufacturer, fourCC("appl"));
    EXPECT_EQ(description.componentFlags, 0u);
    EXPECT_EQ(description.componentFlagsMask, 0u);

    auto node = SXDecimator::make();
    EXPECT_EQ(node->avAudioUnit(), node->au());
    EXPECT_EQ(node->avAudioNode(), node->au());
    EXPECT_EQ(node->au()->engine(), SXManager::engine());
    EXPECT_EQ(node->decimation(), 0.5);
    EXPECT_EQ(node->rounding(), 0);
    EXPECT_EQ(node->mix(), 1);
    EXPECT_EQ(node->lastKnownMix(), 1);
    EXPECT_TRUE(node->isStarted());
    struct Case {
        AudioUnitParameterID id;
        float value;
    };
    for (auto c : {Case{D::Decimation, 50}, Case{D::Rounding, 0}, Case{D::FinalMix, 100}, Case{D::DelayMix, 0},
                   Case{D::PolynomialMix, 0}, Case{D::RingModMix, 0}, Case{D::DecimationMix, 50}})
        EXPECT_EQ(unitValue(*node, c.id), c.value) << "parameter " << c.id;
}

// The sections switched off at creation stay the unit's own: a host (or a generic parameter view) that sets the
// ring modulation's mix on the unit reads it back and hears it. A 1500 Hz tone times the modulator's 100 Hz
// leaves the tone for its sidebands at 1400 and 1600 Hz.
TEST_F(SXDecimatorTest, ARingModulationMixSetOnItsUnitIsHeardAndReadBack) {
    OfflineChainRig rig;
    auto node = SXDecimator::make(rig.source(0.5f, 1500), 0);  // every sample held: the tone passes
    rig.play(node);
    auto out = rig.render(44100);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 1500, 44100), 0.5, 1e-3);

    ASSERT_EQ(AudioUnitSetParameter(node->au()->audioUnit(), D::RingModMix, kAudioUnitScope_Global, 0, 100, 0), 0);
    EXPECT_EQ(unitValue(*node, D::RingModMix), 100);
    rig.render(4096);  // the mix glides in
    out = rig.render(44100);
    EXPECT_LT(SignalAnalysis::toneAmplitude(out, 1500, 44100), 1e-3) << "the tone is not modulated";
    for (const double sideband : {1400.0, 1600.0})
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, sideband, 44100), 0.25, 0.01) << sideband;
}

TEST_F(SXDecimatorTest, InitialValuesAreStoredAsGivenAndSettersClamp) {
    auto node = SXDecimator::make(nullptr, 1.5, -0.2, 0.3);
    EXPECT_EQ(node->decimation(), 1.5);  // not clamped: 150 % goes to the unit, which holds 100
    EXPECT_EQ(node->rounding(), -0.2);
    EXPECT_EQ(unitValue(*node, D::Decimation), 100);
    EXPECT_EQ(unitValue(*node, D::FinalMix), 30);

    struct Case {
        const char* what;
        void (SXDecimator::*set)(double);
        double (SXDecimator::*get)() const;
        AudioUnitParameterID id;
        double assigned, stored;
    };
    const Case cases[] = {
        {"decimation", &SXDecimator::setDecimation, &SXDecimator::decimation, D::Decimation, 1.7, 1},
        {"decimation", &SXDecimator::setDecimation, &SXDecimator::decimation, D::Decimation, 0.25, 0.25},
        {"decimation", &SXDecimator::setDecimation, &SXDecimator::decimation, D::Decimation, 0, 0},
        {"rounding", &SXDecimator::setRounding, &SXDecimator::rounding, D::Rounding, -0.2, 0},
        {"rounding", &SXDecimator::setRounding, &SXDecimator::rounding, D::Rounding, 0.8, 0.8},
        {"mix", &SXDecimator::setMix, &SXDecimator::mix, D::FinalMix, 2, 1},
        {"mix", &SXDecimator::setMix, &SXDecimator::mix, D::FinalMix, -1, 0},
        {"mix", &SXDecimator::setMix, &SXDecimator::mix, D::FinalMix, 0.4, 0.4},
    };
    for (const auto& c : cases) {
        (node.get()->*c.set)(c.assigned);
        EXPECT_EQ((node.get()->*c.get)(), c.stored) << c.what << " = " << c.assigned;
        EXPECT_FLOAT_EQ(unitValue(*node, c.id), float(c.stored * 100)) << c.what << " = " << c.assigned;
    }
}

// Stop mutes the effect by its final mix and remembers the mix; start brings it back; repeats do nothing.
TEST_F(SXDecimatorTest, StopAndStartGoThroughTheFinalMix) {
    auto node = SXDecimator::make(nullptr, 0.5, 0, 0.4);
    struct Step {
        const char* what;
        std::function<void(SXDecimator&)> act;
        bool started;
        double mix, lastKnownMix;
        float finalMix;
    };
    const Step steps[] = {
        {"stop", [](SXDecimator& n) { n.stop(); }, false, 0, 0.4, 0},
        {"stop again", [](SXDecimator& n) { n.stop(); }, false, 0, 0.4, 0},
        {"mix while stopped", [](SXDecimator& n) { n.setMix(0.7); }, false, 0.7, 0.4, 70},
        {"start", [](SXDecimator& n) { n.start(); }, true, 0.4, 0.4, 40},
        {"start again", [](SXDecimator& n) { n.start(); }, true, 0.4, 0.4, 40},
        {"flag only", [](SXDecimator& n) { n.setIsStarted(false); }, false, 0.4, 0.4, 40},
        {"start from the flag", [](SXDecimator& n) { n.start(); }, true, 0.4, 0.4, 40},
    };
    for (const auto& s : steps) {
        s.act(*node);
        EXPECT_EQ(node->isStarted(), s.started) << s.what;
        EXPECT_DOUBLE_EQ(node->mix(), s.mix) << s.what;
        EXPECT_DOUBLE_EQ(node->lastKnownMix(), s.lastKnownMix) << s.what;
        EXPECT_FLOAT_EQ(unitValue(*node, D::FinalMix), s.finalMix) << s.what;
    }
}

TEST_F(SXDecimatorTest, DetachStopsAndLeavesTheEngine) {
    auto node = SXDecimator::make();
    node->detach();
    EXPECT_FALSE(node->isStarted());
    EXPECT_EQ(unitValue(*node, D::FinalMix), 0);
    EXPECT_FALSE(node->au()->engine());
    node->detach();  // in no engine: only stopped
    EXPECT_EQ(node->lastKnownMix(), 1);
    node->start();
    EXPECT_EQ(unitValue(*node, D::FinalMix), 100);
}

// A 1500 Hz tone held for 1 + 400 x decimation samples aliases to |1500 - k x the held rate|; half of the output
// is the held signal (the unit's decimation mix stays at its 50 %), half the tone itself.
TEST_F(SXDecimatorTest, DecimationAliasesATone) {
    struct Case {
        double decimation, alias;  // Hz
    };
    const double heldRate21 = 44100.0 / 21, heldRate41 = 44100.0 / 41;
    for (auto c : {Case{0.05, std::abs(1500 - heldRate21)}, Case{0.1, std::abs(1500 - heldRate41)}}) {
        SXManager::resetForTesting();
        OfflineChainRig rig;
        auto node = SXDecimator::make(rig.source(0.5f, 1500), c.decimation);
        rig.play(node);
        auto out = rig.render(44100);
        EXPECT_GT(SignalAnalysis::toneAmplitude(out, c.alias, 44100), 0.15) << c.decimation;
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(out, 44100, 100, 1400), c.alias, 1) << c.decimation;

        node->setDecimation(0);  // every sample held: nothing folds
        out = rig.render(44100);
        EXPECT_LT(SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, 4096, 40000), c.alias, 44100), 1e-3);
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 1500, 44100), 0.5, 1e-3);

        node->setDecimation(c.decimation);
        node->stop();  // dry
        out = rig.render(44100);
        EXPECT_LT(SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, 4096, 40000), c.alias, 44100), 1e-3);
        EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 1500, 44100), 0.5, 1e-4);
    }
}

// Rounding quantises the held level to steps of 2^(1 - bits), bits = 4 + 2^(10 x (1 - rounding)); with the
// unit's decimation mix at 50 % a constant comes out halfway between itself and its rounded value.
TEST_F(SXDecimatorTest, RoundingMovesALevelOntoItsSteps) {
    struct Case {
        double rounding;
        float level;
        double step;
    };
    for (auto c : {Case{1, 0.3f, 1.0 / 16}, Case{0.9, 0.31f, 1.0 / 32}, Case{0.8, 0.3f, 1.0 / 128},
                   Case{0.7, 0.3f, 1.0 / 2048}, Case{0, 0.3f, 0}}) {
        SXManager::resetForTesting();
        OfflineChainRig rig;
        auto node = SXDecimator::make(rig.source(c.level), 0, c.rounding);
        rig.play(node);
        const auto out = rig.render(2048);
        const double rounded = c.step > 0 ? std::round(c.level / c.step) * c.step : c.level;
        const double expected = 0.5 * c.level + 0.5 * rounded;
        EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(out, 1024, 1024)), expected, 1e-6) << c.rounding;
        EXPECT_NEAR(out[2000], expected, 1e-6) << c.rounding;
    }
}

}  // namespace
