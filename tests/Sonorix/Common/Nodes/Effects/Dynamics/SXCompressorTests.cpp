/*
 * Tests a compressor node built around a platform audio unit, checking what the node stores
 * against what the unit reports and what an offline render produces. Two gain mixers crossfade the
 * dry and the processed path, and stopping the node works by moving that mix to dry and
 * remembering the old one. Setters limit their values, whereas creation stores them as given and
 * leaves the limiting to the unit. The level tests rely on the node's wiring doubling its input,
 * so source levels and expected results allow for that factor of two.
 */
#include "SXCompressor.h"

#include "AVAudioEngine.h"
#include "AudioComponentDescriptions.h"
#include "MusicDevice.h"
#include "OfflineChainRig.h"
#include "SXConnectionOperator.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <numbers>
#include <functional>
#include <memory>

namespace {

using SXCompressorTest = SonorixEngineFixture;

// Asks the unit itself, bypassing the node's stored copy. The starting -999 lies outside every
// value the tests expect, so a read that fills nothing in shows up as a mismatch.
float platformValue(const SXCompressor& node, AudioUnitParameterID id) {
    AudioUnitParameterValue value = -999;
    AudioUnitGetParameter(node.au()->audioUnit(), id, kAudioUnitScope_Global, 0, &value);
    return value;
}

// The processor's static curve above its threshold, in dB of gain.

TEST_F(SXCompressorTest, ValuesAreClampedStoredAndWrittenToTheProcessor) {
    using Setter = std::function<void(SXCompressor&, double)>;
    using Getter = std::function<double(const SXCompressor&)>;
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        AudioUnitParameterID id;
        double value, expected;
    };
    const Setter threshold = &SXCompressor::setThreshold, headRoom = &SXCompressor::setHeadRoom,
                 attack = &SXCompressor::setAttackDuration, release = &SXCompressor::setReleaseDuration,
                 master = &SXCompressor::setMasterGain;
    const Getter getThreshold = &SXCompressor::threshold, getHeadRoom = &SXCompressor::headRoom,
                 getAttack = &SXCompressor::attackDuration, getRelease = &SXCompressor::releaseDuration,
                 getMaster = &SXCompressor::masterGain;
    // The rows cover both ends of a range or a value inside it, which must pass unchanged. NaN for
    // the threshold has to land on the lower limit, -40, so that it never reaches the unit.
    const Case cases[] = {
        {"threshold low", threshold, getThreshold, 0, -50, -40},   {"threshold high", threshold, getThreshold, 0, 25, 20},
        {"threshold in", threshold, getThreshold, 0, -12, -12},    {"threshold NaN", threshold, getThreshold, 0, NAN, -40},
        {"head room 0", headRoom, getHeadRoom, 1, 0, 0.1},         {"head room high", headRoom, getHeadRoom, 1, 41, 40},
        {"head room in", headRoom, getHeadRoom, 1, 7.5, 7.5},      {"attack 0", attack, getAttack, 4, 0, 0.0001},
        {"attack 1", attack, getAttack, 4, 1, 0.2},                {"attack in", attack, getAttack, 4, 0.01, 0.01},
        {"release 5", release, getRelease, 5, 5, 3},               {"release low", release, getRelease, 5, 0.001, 0.01},
        {"master 50", master, getMaster, 6, 50, 40},               {"master -50", master, getMaster, 6, -50, -40},
        {"master in", master, getMaster, 6, 6, 6},
    };
    // One node takes all rows in turn. That works because each row reads back only the property it
    // has just written.
    auto node = SXCompressor::make();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*node, c.value);
        // The node keeps full double precision while the unit holds floats, hence the two kinds of
        // comparison.
        EXPECT_DOUBLE_EQ(c.get(*node), c.expected);
        EXPECT_FLOAT_EQ(platformValue(*node, c.id), float(c.expected));
    }
}

TEST_F(SXCompressorTest, CreationStoresItsValuesUnclampedAndWritesThem) {
    auto plain = SXCompressor::make();
    EXPECT_EQ(plain->threshold(), -20);
    EXPECT_EQ(plain->headRoom(), 5);
    EXPECT_EQ(plain->attackDuration(), 0.001);
    EXPECT_EQ(plain->releaseDuration(), 0.05);
    EXPECT_EQ(plain->masterGain(), 0);
    EXPECT_EQ(plain->dryWetMix(), 1);
    EXPECT_TRUE(plain->isStarted());
    EXPECT_FLOAT_EQ(platformValue(*plain, 4), 0.001f);

    auto node = SXCompressor::make(nullptr, -10, 12, 0.02, 0.5, 3);
    EXPECT_FLOAT_EQ(platformValue(*node, 0), -10);
    EXPECT_FLOAT_EQ(platformValue(*node, 1), 12);
    EXPECT_FLOAT_EQ(platformValue(*node, 4), 0.02f);
    EXPECT_FLOAT_EQ(platformValue(*node, 5), 0.5f);
    EXPECT_FLOAT_EQ(platformValue(*node, 6), 3);

    auto wild = SXCompressor::make(nullptr, -50, 0, 0, 9, 99);
    EXPECT_EQ(wild->threshold(), -50);  // the node keeps what it was given; the processor holds its own range
    EXPECT_EQ(wild->masterGain(), 99);
    EXPECT_FLOAT_EQ(platformValue(*wild, 0), -40);

    auto d = SXCompressor::ComponentDescription();
    EXPECT_EQ(d.componentSubType, fourCC("dcmp"));
    EXPECT_EQ(d.componentManufacturer, fourCC("appl"));
    EXPECT_EQ(d.componentFlags, 0u);
    // The node's output end is its final mixer and its input end is the input mixer, so it exposes
    // no single audio unit of its own.
    EXPECT_EQ(plain->avAudioNode(), plain->mixer()->avAudioNode());
    EXPECT_EQ(plain->avAudioUnit(), nullptr);
    EXPECT_EQ(plain->inputNode(), plain->inputMixer()->avAudioNode());
}

TEST_F(SXCompressorTest, TheMixCrossfadesTheTwoGains) {
    struct Case {
        double mix, stored;
    };
    auto node = SXCompressor::make();
    for (auto c : {Case{2, 1}, Case{-0.5, 0}, Case{0.25, 0.25}, Case{0.6, 0.6}, Case{1, 1}}) {
        SCOPED_TRACE(c.mix);
        node->setDryWetMix(c.mix);
        EXPECT_EQ(node->dryWetMix(), c.stored);
        // The two gains are linear and add up to 1: a mix of 0.25 gives 0.75 dry and 0.25
        // processed. A mix of 2 is first limited to 1, which silences the dry side.
        EXPECT_DOUBLE_EQ(node->inputGain()->volume(), 1 - c.stored);
        EXPECT_DOUBLE_EQ(node->effectGain()->volume(), c.stored);
    }
}

TEST_F(SXCompressorTest, StopBypassesAndRemembersTheMixForStart) {
    auto node = SXCompressor::make();
    node->setDryWetMix(0.6);
    node->stop();
    EXPECT_FALSE(node->isStarted());
    EXPECT_EQ(node->dryWetMix(), 0);
    EXPECT_EQ(node->inputGain()->volume(), 1);
    EXPECT_EQ(node->effectGain()->volume(), 0);
    EXPECT_EQ(node->lastKnownMix(), 0.6);
    // By now the current mix is 0. If a second stop saved it again, the remembered 0.6 would be
    // lost and start would bring back silence from the processed path.
    node->stop();  // nothing more
    EXPECT_EQ(node->lastKnownMix(), 0.6);
    node->setDryWetMix(0.3);  // at once, and replaced by the remembered mix on start
    EXPECT_EQ(node->effectGain()->volume(), 0.3);
    node->start();
    EXPECT_TRUE(node->isStarted());
    EXPECT_EQ(node->dryWetMix(), 0.6);
    // Moving away from the remembered 0.6 makes a repeated start detectable, since restoring the
    // mix again would undo this 0.9.
    node->setDryWetMix(0.9);
    node->start();  // already started: nothing
    EXPECT_EQ(node->dryWetMix(), 0.9);
}

// Each gain mixer hears the input mixer on two buses, so the dry path (mix 0, or stopped) doubles the input.
TEST_F(SXCompressorTest, TheDryPathCarriesTwiceTheInput) {
    OfflineChainRig rig;
    auto node = SXCompressor::make();
    std::shared_ptr<SXOutput>(rig.source(0.2f, 220)) >> node;  // lands on the input mixer
    node->stop();
    rig.play(node);
    auto out = rig.render(8192);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 220, 44100), 0.4, 1e-4);
    // Reaches the dry path the other way, with the node running and the mix at 0. Both routes must
    // give 2 * 0.2 = 0.4.
    node->start();
    node->setDryWetMix(0);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(rig.render(8192), 220, 44100), 0.4, 1e-4);
}

// A constant level settles the detector; the processor hears twice the source level. Above the threshold the
// curve closes on threshold + head room, the head room its scale: ln 2 head rooms over the threshold come out
// half a head room over it, ln 4 head rooms three quarters of one.
TEST_F(SXCompressorTest, LevelsAboveTheThresholdAreReducedAndTheMetersShowIt) {
    const double ln2 = std::numbers::ln2;
    struct Case {
        double inputDb, threshold, headRoom, masterGain;
        double curveDb;  // the level the curve gives, before the master gain
    };
    // The second row sits 5 ln 2 over a threshold of -20, so it should come out 2.5 dB over, at
    // -17.5. The third sits at twice that distance and comes out 3.75 dB over, at -16.25. The rows
    // at -26 lie below the threshold and keep their level.
    for (auto c : {Case{-26, -20, 5, 0, -26}, Case{-20 + 5 * ln2, -20, 5, 0, -17.5},
                   Case{-20 + 10 * ln2, -20, 5, 0, -16.25}, Case{-10 + 2 * ln2, -10, 2, 0, -9},
                   Case{-20 + 20 * ln2, -20, 20, 0, -10}, Case{-20 + 5 * ln2, -20, 5, 6, -17.5},
                   Case{-26, -20, 5, -6, -26}}) {
        SCOPED_TRACE(testing::Message() << c.inputDb << " dB, T " << c.threshold << " H " << c.headRoom << " M "
                                        << c.masterGain);
        // Every row builds a new engine rig within one test, so the shared manager is reset before
        // each of them.
        SXManager::resetForTesting();
        OfflineChainRig rig;
        // Halved because the wiring doubles it again before the processor. For -26 dB the
        // processor should hear about 0.0501, so the source plays about 0.0251.
        const float sourceLevel = float(std::pow(10.0, c.inputDb / 20) / 2);
        auto node = SXCompressor::make(rig.source(sourceLevel), c.threshold, c.headRoom, 0.001, 0.05, c.masterGain);
        rig.play(node);
        auto out = rig.render(8192);

        // The gain is what the curve takes away, for example -17.5 - (-16.53) = -0.97 dB. The
        // master gain is left out here and added to the output level only.
        const double gainDb = c.curveDb - c.inputDb;
        const double expectedOutput = std::pow(10.0, (c.curveDb + c.masterGain) / 20);
        // The input is constant, so the last sample alone gives the settled level. With a 6 dB
        // master gain on a curve level of -17.5 dB it should be about 0.266.
        EXPECT_NEAR(out.back(), expectedOutput, expectedOutput * 0.003);
        // With the master gain taken off, the output may not pass threshold plus head room, the
        // level the curve approaches but does not reach.
        EXPECT_LE(SignalAnalysis::decibels(out.back()) - c.masterGain, c.threshold + c.headRoom + 0.01);
        EXPECT_NEAR(node->compressionAmount(), gainDb, 0.02);
        EXPECT_NEAR(node->inputAmplitude(), c.inputDb, 0.02);
        EXPECT_NEAR(node->outputAmplitude(), c.curveDb + c.masterGain, 0.02);
    }
}

TEST_F(SXCompressorTest, DetachStopsAndLeavesOnlyTheInputMixerAttached) {
    auto node = SXCompressor::make();
    node->setDryWetMix(0.7);
    node->detach();
    EXPECT_FALSE(node->isStarted());
    // Detaching goes through the same stop as before, so the mix in use is remembered here too.
    EXPECT_EQ(node->lastKnownMix(), 0.7);
    EXPECT_NE(node->inputMixer()->avAudioNode()->engine(), nullptr);
    for (auto& m : {node->inputGain(), node->effectGain(), node->mixer()}) EXPECT_EQ(m->avAudioNode()->engine(), nullptr);
    EXPECT_EQ(node->internalEffect()->engine(), nullptr);
    // A second detach finds most of the nodes already without an engine and must still go through
    // quietly.
    EXPECT_NO_THROW(node->detach());
}

}  // namespace
