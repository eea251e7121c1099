#include "SXOscillator.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace SignalAnalysis;
using SXOscillatorTest = SonorixEngineFixture;

SXOscillatorDSP& kernelOf(const SXOscillator& node) { return *static_cast<SXOscillatorDSP*>(node.internalAU()->kernel()); }

// Plays the oscillator offline, started once the engine has allocated its render resources.
std::vector<std::vector<float>> play(OfflineChainRig& rig, const std::shared_ptr<SXOscillator>& node,
                                     std::size_t frames = 16384) {
    rig.play(node);
    node->start();
    return rig.renderChannels(frames);
}

double largestStep(const std::vector<float>& samples) {
    double step = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) step = std::max(step, std::fabs(double(samples[i]) - samples[i - 1]));
    return step;
}

TEST_F(SXOscillatorTest, TheGeneratorUnitIsRegisteredWithItsFourParameters) {
    auto node = SXOscillator::make();
    ASSERT_TRUE(node->internalAU());
    EXPECT_EQ(node->internalAU()->componentName(), "Local SXOscillator");
    const auto description = SXOscillator::ComponentDescription();
    EXPECT_EQ(description.componentType, fourCC("augn"));
    EXPECT_EQ(description.componentSubType, fourCC("oscl"));
    EXPECT_EQ(description.componentManufacturer, fourCC("Snrx"));
    auto params = node->internalAU()->parameterTree()->allParameters();
    ASSERT_EQ(params.size(), 4u);
    for (std::size_t a = 0; a < 4; ++a) {
        const auto& row = SXOscillatorDSP::parameters[a];
        EXPECT_EQ(params[a]->identifier(), row.identifier);
        EXPECT_EQ(params[a]->displayName(), row.displayName);
        EXPECT_EQ(params[a]->flags(), 0xC2000000u);
        EXPECT_EQ(params[a]->value(), AUValue(row.defaultValue));
    }
    EXPECT_EQ(node->frequencyParameter(), params[0]);
    EXPECT_EQ(SXOscillator::detuningMultiplierRange, (ClosedRange<double>{0.9, 1.11}));
    EXPECT_EQ(kernelOf(*node).tableSize(), 4096u);
    EXPECT_FALSE(node->isStarted());
    EXPECT_EQ(node->publishedKeys(),
              (std::vector<std::string>{"rampDuration", "frequency", "amplitude", "detuningOffset", "detuningMultiplier"}));
}

// Silent until started; then 100 Hz x 1.1 + 5 sounds at 115 Hz, the same samples on both channels.
TEST_F(SXOscillatorTest, SoundsAtTheDetunedFrequencyOnEveryChannelOnceStarted) {
    OfflineChainRig rig;
    auto node = SXOscillator::make(SXTable::make(SXTableType::sine, 0, 4096), 100, 0.5, 5, 1.1);
    rig.play(node);
    EXPECT_TRUE(isSilent(rig.render(4096), 0.0));
    node->start();
    const auto channels = rig.renderChannels(32768);
    EXPECT_NEAR(dominantFrequency(channels[0], 44100, 20), 115.0, 0.1);
    EXPECT_NEAR(peak(channels[0]), 0.5, 1e-3);
    EXPECT_EQ(channels[0], channels[1]);
    node->stop();
    EXPECT_TRUE(isSilent(rig.render(1024), 0.0));
}

// The node keeps what it is given; the kernel clamps each value, not the combination.
TEST_F(SXOscillatorTest, TheKernelClampsEachValueButNotTheirCombination) {
    OfflineChainRig rig;
    auto node = SXOscillator::make(SXTable::make(SXTableType::sine, 0, 4096), 30000);
    EXPECT_EQ(node->frequency(), 30000);
    EXPECT_EQ(node->internalAU()->parameterWithAddress(SXOscillatorDSP::frequencyAddress), 20000.0f);
    const auto clamped = play(rig, node, 8192);
    EXPECT_NEAR(dominantFrequency(clamped[0], 44100, 20), 20000.0, 1.0);
    node->setDetuningMultiplier(1.11);
    node->setDetuningOffset(1000);
    node->setRampDuration(0);
    rig.render(1024);
    EXPECT_FLOAT_EQ(kernelOf(*node).oscillator()->freq, 23200.0f);
}

// Tables of any size sound at the oscillator's frequency, reading round from the last value to the first.
TEST_F(SXOscillatorTest, TablesOfAnySizeSoundAtTheirFrequencyWithoutAStepAtTheWrap) {
    for (int64_t size : {512, 1000}) {
        SonorixEngineFixture::TearDown();
        SonorixEngineFixture::SetUp();
        OfflineChainRig rig;
        auto node = SXOscillator::make(SXTable::make(SXTableType::sine, 0, size), 440);
        EXPECT_EQ(kernelOf(*node).tableSize(), uint32_t(size));
        const auto out = play(rig, node)[0];
        EXPECT_NEAR(dominantFrequency(out, 44100, 20), 440.0, 0.1) << size;
        // A sine's largest step between samples, plus what linear interpolation can add.
        EXPECT_LT(largestStep(out), 2 * std::numbers::pi * 440 / 44100 * 1.01) << size;
    }
}

// An empty table is refused with a log line; the oscillator stays silent, started or not.
TEST_F(SXOscillatorTest, AnEmptyTableIsRefusedAndTheNodeStaysSilent) {
    OfflineChainRig rig;
    auto node = SXOscillator::make(SXTable::make(std::vector<float>{}, 0), 440);
    EXPECT_TRUE(logged("The waveform table is empty"));
    EXPECT_EQ(kernelOf(*node).table(), nullptr);
    EXPECT_TRUE(isSilent(play(rig, node, 4096)[0], 0.0));
}

// Allocating render resources stops the oscillator: a start before them must be repeated.
TEST_F(SXOscillatorTest, AStartBeforeRenderResourcesMustBeRepeated) {
    auto node = SXOscillator::make();
    node->start();
    EXPECT_TRUE(node->isStarted());
    OfflineChainRig rig;
    rig.play(node);
    EXPECT_FALSE(node->isStarted());
    EXPECT_TRUE(isSilent(rig.render(2048), 0.0));
    node->start();
    EXPECT_NEAR(peak(rig.render(2048)), 1.0, 1e-3);
}

}  // namespace
