#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "AVAudioUnitVarispeed.h"
#include "NSException.h"
#include "NullAudioDevice.h"
#include "OfflineStereoRender.h"
#include "SignalAnalysis.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TestAudioUnits;

namespace {

constexpr double kMixerRate = 44100;

// A graph rendered offline at 44.1 kHz: sources of other rates meet it at a mixer.
class EngineRateConversion : public ::testing::Test {
protected:
    void SetUp() override {
        registerAll();
        auto device = std::make_shared<NullAudioDevice>(kMixerRate, 256);
        device->setManualPumping(true);
        engine = AVAudioEngine::make(device);
        mixer = AVAudioMixerNode::make();
        engine->attach(mixer);
        engine->connect(mixer, engine->outputNode(), 0, 0, format);
    }
    std::pair<std::shared_ptr<AVAudioUnit>, std::shared_ptr<SineUnit>> sine(float frequency, float amplitude) {
        std::shared_ptr<AVAudioUnit> node;
        AVAudioUnit::instantiate(sineDescription(), 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
        engine->attach(node);
        auto unit = std::dynamic_pointer_cast<SineUnit>(node->auAudioUnit());
        unit->parameterTree()->parameterWithAddress(0)->setValue(frequency);
        unit->parameterTree()->parameterWithAddress(1)->setValue(amplitude);
        return {node, unit};
    }
    void start() {
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, 512);
        engine->start();
    }
    std::pair<std::vector<float>, std::vector<float>> render(std::size_t frames) {
        return renderStereoOffline(*engine, format, frames);
    }

    std::shared_ptr<AVAudioEngine> engine;
    std::shared_ptr<AVAudioMixerNode> mixer;
    AVAudioFormat format = stereo(kMixerRate);
};

// A source at another rate keeps its pitch and level in the mixer, on both sides whatever its channel count,
// and its own clock counts at its own rate: the frames it rendered last as long as the frames heard.
TEST_F(EngineRateConversion, ASourceAtAnotherRateKeepsItsFrequencyLevelAndClock) {
    struct Case {
        double rate;
        AVAudioChannelCount channels;
        float frequency;
    };
    for (const Case c : {Case{48000, 2, 1000}, Case{22050, 1, 440}, Case{96000, 2, 3000}}) {
        SCOPED_TRACE(c.rate);
        SetUp();
        auto [node, unit] = sine(c.frequency, 0.5f);
        engine->connect(node, mixer, *AVAudioFormat::standardFormat(c.rate, c.channels));
        start();
        render(4096);
        const auto before = node->lastRenderTime();
        auto [left, right] = render(65536);
        for (const auto* side : {&left, &right}) {
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(*side, kMixerRate, 50, 0, 32768), c.frequency, 2);
            EXPECT_NEAR(SignalAnalysis::rms(*side), 0.5 / std::sqrt(2.0), 0.005);
        }
        // 65536 frames at 44.1 kHz took the source's frames of the same duration, give or take what the
        // resampler holds at the time (it takes its input in blocks of its own).
        const auto after = node->lastRenderTime();
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->sampleRate(), c.rate);
        EXPECT_NEAR(double(after->sampleTime() - before->sampleTime()), 65536 * c.rate / kMixerRate, 2048);
        EXPECT_EQ(mixer->lastRenderTime()->sampleRate(), kMixerRate);
        engine->stop();
        engine = nullptr;
    }
}

// A format that no mixer converts is refused, and what was connected before plays on as it did.
TEST_F(EngineRateConversion, AnUnconvertibleFormatIsRefusedAndTheGraphStaysAsItWas) {
    auto [node, unit] = sine(1000, 0.5f);
    engine->connect(node, mixer, *AVAudioFormat::standardFormat(48000, 2));
    start();
    render(2048);
    EXPECT_THROW(engine->connect(node, mixer, 0, 0, *AVAudioFormat::standardFormat(48000, 20)), NSException);
    EXPECT_THROW(engine->connect(node, {AVAudioConnectionPoint(mixer, 0)}, 0, *AVAudioFormat::standardFormat(48000, 17)),
                 NSException);
    const auto point = engine->inputConnectionPoint(mixer, 0);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->node(), node);
    EXPECT_EQ(node->outputFormat(0).channelCount(), 2u);
    EXPECT_EQ(node->outputFormat(0).sampleRate(), 48000);
    const auto left = render(16384).first;
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(left, kMixerRate, 50, 0, 16384), 1000, 2);
    EXPECT_NEAR(SignalAnalysis::rms(left), 0.5 / std::sqrt(2.0), 0.005);
}

// A varispeed pulls the mixer behind it on its own clock, several times a cycle; the source fanned out to two of
// the mixer's inputs renders once for each of those pulls, never once per input.
TEST_F(EngineRateConversion, ASourceFannedOutBehindAVarispeedRendersOncePerPull) {
    auto [node, unit] = sine(500, 0.25f);
    std::shared_ptr<AVAudioUnit> counterNode;
    AVAudioUnit::instantiate(passThroughDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { counterNode = u; });
    auto counter = std::dynamic_pointer_cast<PassThroughUnit>(counterNode->auAudioUnit());
    auto inner = AVAudioMixerNode::make();
    auto varispeed = AVAudioUnitVarispeed::make();
    for (auto n : std::vector<std::shared_ptr<AVAudioNode>>{counterNode, inner, varispeed}) engine->attach(n);
    engine->connect(node, {AVAudioConnectionPoint(inner, 0), AVAudioConnectionPoint(inner, 1)}, 0, format);
    engine->connect(inner, counterNode, 0, 0, format);
    engine->connect(counterNode, varispeed, 0, 0, format);
    engine->connect(varispeed, mixer, format);
    varispeed->setRate(2);
    start();
    const auto left = render(512 * 32).first;
    EXPECT_GT(counter->renderCount.load(), 32u);  // more than one pull a cycle
    EXPECT_EQ(unit->renderCount.load(), counter->renderCount.load());
    // Two coherent copies of the sine, an octave up.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(left, 4096, 8192), kMixerRate, 50), 1000, 3);
    EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(left, 4096, 8192)), 0.5, 0.01);
}

}  // namespace
