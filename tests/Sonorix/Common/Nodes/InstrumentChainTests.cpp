// The instrument's processing chain in its order: tremolo, decimator, layer mixer, the guitar-amp distortion beside
// a dry path in a dry/wet mixer, low-pass filter, compressor, booster, amplitude tracker, DC blocker. At rest every
// stage is bypassed (the distortion's balance is dry) and the tone comes out doubled by the compressor's dry path;
// each test wakes one stage and looks for its mark in the rendered output.

#include "AUParameterHelpers.h"
#include "OfflineChainRig.h"
#include "SXAmplitudeTracker.h"
#include "SXBooster.h"
#include "SXCompressor.h"
#include "SXDCBlock.h"
#include "SXDecimator.h"
#include "SXDryWetMixer.h"
#include "SXLowPassFilter.h"
#include "SXMixer.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXTremolo.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestGainGeneratorUnit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

using namespace SignalAnalysis;

constexpr double kTone = 1500;       // Hz: its aliases, harmonics and low-pass cut all fall in plain view
constexpr float kToneLevel = 0.25f;  // loud enough for the compressor and the distortion
constexpr std::size_t kSettle = 8192, kMeasure = 16384;

// Builds the whole chain anew for each test, with the stages as members so that a test can wake
// one and leave the rest at rest. The base SetUp runs first because the rig and nodes need its
// engine.
class InstrumentChainTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        rig = std::make_unique<OfflineChainRig>();
        tone = rig->source(kToneLevel, float(kTone));
        // A second source at level 0, mixed in beside the tone. It adds nothing until the DC test
        // raises its level to make a constant offset.
        offset = rig->source(0);
        tremolo = SXTremolo::make(tone);
        decimator = SXDecimator::make(tremolo);
        layers = SXMixer::make({decimator, offset});
        distortion = SXRhinoGuitarProcessor::make(layers);
        // The layer mixer feeds both the distortion and the dry side of this mixer. Balance 0
        // passes only the dry side, so the distortion can keep running unheard.
        distortionBalance = SXDryWetMixer::make(layers, distortion, 0);
        lowPass = SXLowPassFilter::make(distortionBalance);
        compressor = SXCompressor::make(lowPass);
        booster = SXBooster::make(compressor);
        tracker = SXAmplitudeTracker::make(booster, 10, 1, nullptr);
        dcBlock = SXDCBlock::make(tracker);
        rig->play(dcBlock);
        for (SXToggleable* stage : bypassable()) stage->stop();
    }

    // The stages that stop() bypasses, as plain pointers that are valid while the fixture holds
    // the nodes. The distortion is left out because its balance controls it, and the tracker
    // because it only measures.
    std::vector<SXToggleable*> bypassable() const {
        return {tremolo.get(), decimator.get(), lowPass.get(), compressor.get(), booster.get(), dcBlock.get()};
    }

    // Meant only for generators made by the rig's source(), since the result of the cast is used
    // unchecked. The level changes at once, without a ramp.
    static void setLevel(const std::shared_ptr<SXNode>& generator, float level) {
        std::dynamic_pointer_cast<TestGainGeneratorUnit>(generator->avAudioUnit()->auAudioUnit())
            ->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, level);
    }

    // Lets glides and filters settle, then renders the frames to measure (the left channel).
    std::vector<float> settledOutput(std::size_t settle = kSettle) {
        rig->render(settle);
        return rig->render(kMeasure);
    }

    // Measures one frequency alone, so a test can look for the tone, an alias or a harmonic in the
    // same output.
    static double level(const std::vector<float>& out, double frequency = kTone) {
        return toneAmplitude(out, frequency, SXSettings::sampleRate());
    }

    std::unique_ptr<OfflineChainRig> rig;
    std::shared_ptr<SXNode> tone, offset;
    std::shared_ptr<SXTremolo> tremolo;
    std::shared_ptr<SXDecimator> decimator;
    std::shared_ptr<SXMixer> layers;
    std::shared_ptr<SXRhinoGuitarProcessor> distortion;
    std::shared_ptr<SXDryWetMixer> distortionBalance;
    std::shared_ptr<SXLowPassFilter> lowPass;
    std::shared_ptr<SXCompressor> compressor;
    std::shared_ptr<SXBooster> booster;
    std::shared_ptr<SXAmplitudeTracker> tracker;
    std::shared_ptr<SXDCBlock> dcBlock;
};

// RMS of consecutive 10 ms windows: the tone's envelope, sampled at 100 Hz.
std::vector<float> envelope(const std::vector<float>& out) {
    // At 44100 Hz a window is 441 frames and holds 15 whole cycles of the tone, so the tone itself
    // causes no ripple. 16384 frames give 37 windows, and the 67 left over are dropped.
    const auto window = std::size_t(SXSettings::sampleRate() / 100);
    std::vector<float> levels;
    for (std::size_t from = 0; from + window <= out.size(); from += window)
        levels.push_back(float(rms(slice(out, from, window))));
    return levels;
}

TEST_F(InstrumentChainTest, AtRestTheToneComesThroughCleanAtTwiceItsLevel) {
    auto out = settledOutput();
    EXPECT_NEAR(level(out), 2 * kToneLevel, 2 * kToneLevel * 0.005);
    EXPECT_NEAR(rms(out), 2 * kToneLevel / std::sqrt(2.0), 0.005);  // nothing beside the tone
    auto levels = envelope(out);
    // A steady level rules out a tremolo or compressor still moving the tone, which the averages
    // above could hide.
    EXPECT_GT(*std::min_element(levels.begin(), levels.end()),
              0.99 * *std::max_element(levels.begin(), levels.end()));
}

TEST_F(InstrumentChainTest, TheTremoloModulatesAtItsRateAndDepth) {
    struct Case {
        double rate, depth;
    };
    tremolo->start();
    for (auto c : {Case{4, 1}, Case{9, 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, depth " << c.depth);
        tremolo->setFrequency(c.rate);
        tremolo->setDepth(c.depth);
        rig->render(kSettle);
        // Two seconds at 44100 Hz give 200 envelope values, covering 8 cycles at 4 Hz and 18 at 9
        // Hz.
        auto levels = envelope(rig->render(88200));
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        // The quietest window over the loudest gives the depth: near 0 for depth 1 and near 0.5
        // for depth 0.5.
        EXPECT_NEAR(*low / *high, 1 - c.depth, 0.05);
        const float mean = std::accumulate(levels.begin(), levels.end(), 0.0f) / float(levels.size());
        // Without removing the mean, the constant part of the envelope would outweigh the
        // modulation. The search ends at 45 Hz, below the 50 Hz limit of an envelope sampled at
        // 100 Hz.
        for (auto& v : levels) v -= mean;
        EXPECT_NEAR(dominantFrequency(levels, 100, 1, 45, 1 << 14), c.rate, 0.2);
    }
}

// The held samples fold the tone to |tone - k x held rate| (held rate: 44100 / (1 + 400 x decimation)).
TEST_F(InstrumentChainTest, TheDecimatorAddsAnAlias) {
    struct Case {
        bool started;
        double decimation, alias;
    };
    const double rate = SXSettings::sampleRate();
    // At 44100 Hz, decimation 0.05 holds at 44100 / 21 = 2100 Hz and folds the tone to 600 Hz; 0.1
    // holds at about 1076 Hz and folds it to about 424 Hz. The first case is the stopped control.
    for (auto c : {Case{false, 0.05, std::abs(kTone - rate / 21)}, Case{true, 0.05, std::abs(kTone - rate / 21)},
                   Case{true, 0.1, std::abs(kTone - rate / 41)}}) {
        SCOPED_TRACE(testing::Message() << "decimation " << c.decimation << (c.started ? "" : ", stopped"));
        decimator->setDecimation(c.decimation);
        c.started ? decimator->start() : decimator->stop();
        auto out = settledOutput();
        if (c.started) {
            EXPECT_GT(level(out, c.alias), 0.2 * 2 * kToneLevel);
            // The search stops 100 Hz below the tone, which would otherwise be found as the
            // strongest peak.
            EXPECT_NEAR(dominantFrequency(out, rate, 100, kTone - 100), c.alias, 1);
        } else {
            EXPECT_LT(level(out, c.alias), 2e-3);  // the fit's own leakage from the tone
        }
    }
}

TEST_F(InstrumentChainTest, TheDistortionAddsHarmonicsOnlyWhenWet) {
    struct Case {
        double balance;
        bool harmonics;
    };
    // Balance 0 comes again after 1 to show that the dry sound returns and that no distortion
    // lingers in the mix.
    for (auto c : {Case{0, false}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "balance " << c.balance);
        distortionBalance->setBalance(c.balance);
        auto out = settledOutput();
        // Combines the harmonics at 3000 and 4500 Hz and divides by the tone, so the chain's
        // doubling cancels out.
        const double harmonics = std::hypot(level(out, 2 * kTone), level(out, 3 * kTone)) / level(out);
        if (c.harmonics) {
            EXPECT_GT(harmonics, 0.05);
        } else {
            EXPECT_LT(harmonics, 3e-3);  // the fit's own leakage from the tone
        }
    }
}

TEST_F(InstrumentChainTest, TheLowPassFilterCutsHighs) {
    struct Case {
        double cutoff, minimumDb, maximumDb;  // the tone's change
    };
    // Has to be measured before start(), as it is the bypassed level the changes below are
    // compared with.
    const double atRest = level(settledOutput());
    lowPass->start();
    // 15000 Hz lies far above the tone and should leave it alone. 300 Hz is a fifth of the tone's
    // frequency, so at least 20 dB must go.
    for (auto c : {Case{15000, -1, 1}, Case{300, -80, -20}}) {
        SCOPED_TRACE(testing::Message() << "cutoff " << c.cutoff);
        lowPass->setCutoffFrequency(c.cutoff);
        const double change = decibels(level(settledOutput()) / atRest);
        EXPECT_GE(change, c.minimumDb);
        EXPECT_LE(change, c.maximumDb);
    }
}

TEST_F(InstrumentChainTest, TheCompressorReducesOnlyLevelsAboveItsThreshold) {
    struct Case {
        float toneLevel;
        double minimumDb, maximumDb;  // the tone's change when the compressor starts
    };
    // 0.25 is about -12 dB and should be reduced, while 0.01 is -40 dB and should pass unchanged.
    for (auto c : {Case{kToneLevel, -12, -3}, Case{0.01f, -0.5, 0.5}}) {
        SCOPED_TRACE(testing::Message() << "tone " << c.toneLevel);
        setLevel(tone, c.toneLevel);
        // The previous case leaves the compressor running, so it is stopped again to get a
        // bypassed level for the new tone.
        compressor->stop();
        const double bypassed = level(settledOutput());
        compressor->start();
        const double change = decibels(level(settledOutput()) / bypassed);
        EXPECT_GE(change, c.minimumDb);
        EXPECT_LE(change, c.maximumDb);
    }
}

TEST_F(InstrumentChainTest, TheBoosterScalesAndTheTrackerReadsTheLevel) {
    struct Case {
        bool started;
        double gain;
    };
    // The last case keeps gain 2 but stops the booster: the stored gain must not act. The expected
    // levels are 0.5, 0.25, 1 and 0.5 in turn.
    for (auto c : {Case{false, 1}, Case{true, 0.5}, Case{true, 2}, Case{false, 2}}) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << (c.started ? "" : ", stopped"));
        booster->setGain(c.gain);
        c.started ? booster->start() : booster->stop();
        auto out = settledOutput();
        const double expected = 2 * kToneLevel * (c.started ? c.gain : 1);
        EXPECT_NEAR(level(out), expected, expected * 0.005);
        // The tracker comes after the booster, so its reading has to follow the gain, and it
        // reports RMS, not peak.
        EXPECT_NEAR(tracker->amplitude(), rms(out), rms(out) * 0.02);
    }
}

TEST_F(InstrumentChainTest, TheDCBlockerRemovesAnOffset) {
    auto mean = [](const std::vector<float>& out) {
        return std::accumulate(out.begin(), out.end(), 0.0) / double(out.size());
    };
    setLevel(offset, 0.1f);
    auto out = settledOutput();
    EXPECT_NEAR(mean(out), 0.2, 0.002);  // doubled, as the tone is
    dcBlock->start();
    // Settles for a full second at 44100 Hz instead of the usual 8192 frames, because a DC blocker
    // lets an offset decay slowly. The tone must survive this within 1 percent.
    out = settledOutput(44100);
    EXPECT_LT(std::abs(mean(out)), 1e-3);
    EXPECT_NEAR(level(out), 2 * kToneLevel, 2 * kToneLevel * 0.01);
}

TEST_F(InstrumentChainTest, SilenceInGivesSilenceOutWithEveryStageActing) {
    setLevel(tone, 0);
    // With each stage awake, the mix fully wet and the gain at 4, noise or an offset that a stage
    // made out of zeros would be raised enough to exceed the limit.
    for (SXToggleable* stage : bypassable()) stage->start();
    distortionBalance->setBalance(1);
    decimator->setRounding(0.5);
    booster->setGain(4);
    for (auto& channel : rig->renderChannels(44100)) EXPECT_TRUE(isSilent(channel, 1e-6));
    EXPECT_LT(tracker->amplitude(), 1e-6);
}

}  // namespace
