#include "AUEventTimeScope.h"
#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioUnit.h"
#include "NullAudioDevice.h"
#include "SXComponent.h"
#include "SignalAnalysis.h"
#include "TestGainGeneratorUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kGeneratorRate = 44100;
constexpr AVAudioFrameCount kBlock = 512;

// The test generator rendered offline through the engine stand-in, straight into the output node.
struct OfflineGenerator {
    OfflineGenerator() {
        registerComponent<TestGainGenerator>();
        AVAudioUnit::instantiate(componentDescriptionOf<TestGainGenerator>(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
        unit = std::dynamic_pointer_cast<TestGainGeneratorUnit>(node->auAudioUnit());
        engine->attach(node);
        engine->connect(node, engine->outputNode(), 0, 0, format);
        engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kBlock);
        engine->start();
    }
    // Renders frames in blocks; returns the left channel (the right one is checked equal).
    std::vector<float> render(std::size_t frames) {
        auto buffer = AVAudioPCMBuffer::make(format, kBlock);
        std::vector<float> left;
        while (left.size() < frames) {
            auto n = AVAudioFrameCount(std::min<std::size_t>(kBlock, frames - left.size()));
            EXPECT_EQ(engine->renderOffline(n, *buffer), AVAudioEngineManualRenderingStatus::success);
            const float* l = buffer->floatChannelData()[0];
            const float* r = buffer->floatChannelData()[1];
            EXPECT_TRUE(std::equal(l, l + n, r));
            left.insert(left.end(), l, l + n);
        }
        return left;
    }
    std::shared_ptr<AUParameter> parameter(const char* identifier) {
        return parameterForKey(*unit->parameterTree(), identifier);
    }

    AVAudioFormat format = *AVAudioFormat::standardFormat(kGeneratorRate, 2);
    std::shared_ptr<AVAudioEngine> engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    std::shared_ptr<AVAudioUnit> node;
    std::shared_ptr<TestGainGeneratorUnit> unit;
};

std::optional<std::size_t> firstIndex(const std::vector<float>& s, std::size_t from, bool (*test)(float)) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (test(s[i])) return i;
    return std::nullopt;
}

TEST(GainGeneratorRendering, ATreeChangeRampsLinearlyFromTheNextRenderCall) {
    OfflineGenerator g;
    ASSERT_NE(g.unit, nullptr);
    g.unit->setParameterImmediatelyWithAddress(TestGainDSP::rampDurationAddress, 0.015625f);  // 689 samples
    g.unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.25f);
    auto before = g.render(2 * kBlock);
    EXPECT_NEAR(SignalAnalysis::rms(before), 0.25, 1e-6);
    EXPECT_NEAR(SignalAnalysis::peak(before), 0.25, 1e-6);

    g.parameter("gain")->setValue(1.0f);
    auto ramp = g.render(4 * kBlock);
    // The ramp starts with the call after the change: the first step holds the start value and later steps,
    // every 8 frames, climb.
    auto start = firstIndex(ramp, 0, [](float s) { return s > 0.2501f; });
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, 8u);
    auto end = firstIndex(ramp, 0, [](float s) { return s >= 0.99999f; });
    ASSERT_TRUE(end);
    EXPECT_GE(*end, 689u);
    EXPECT_LT(*end, 689u + 8);
    EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end()));
    // Linear: each step lies on the line from 0.25 to 1 over 689 samples.
    for (std::size_t i = 0; i < 689; i += 8) EXPECT_NEAR(ramp[i], 0.25 + 0.75 * double(i) / 689.0, 1e-6) << i;
    EXPECT_NEAR(SignalAnalysis::rms(std::vector<float>(ramp.end() - kBlock, ramp.end())), 1.0, 1e-6);
}

TEST(GainGeneratorRendering, ARenderEventTakesEffectAtItsSampleTime) {
    OfflineGenerator g;
    g.unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 1.0f);
    g.render(kBlock);
    // A jump (no ramp frames) timed 100 frames into the next call.
    const auto due = g.engine->manualRenderingSampleTime() + 100;
    g.unit->scheduleParameterBlock()(due, 0, TestGainDSP::gainAddress, 0.5f);
    auto after = g.render(kBlock);
    auto jump = firstIndex(after, 0, [](float s) { return s < 0.75f; });
    ASSERT_TRUE(jump);
    EXPECT_EQ(*jump, 104u);  // the first ramp step (every 8 frames) at or after the event
    EXPECT_EQ(after[103], 1.0f);
    EXPECT_EQ(after.back(), 0.5f);
}

TEST(GainGeneratorRendering, ASineTakesTheGainAsItsLevel) {
    OfflineGenerator g;
    g.parameter("frequency")->setValue(1000);
    g.unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.5f);
    auto sine = g.render(8192);
    EXPECT_NEAR(SignalAnalysis::rms(sine), 0.5 / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(sine, kGeneratorRate), 1000, 5);
    EXPECT_EQ(g.parameter("frequency")->value(), 1000.0f);
}

TEST(GainGeneratorRendering, ABypassedGeneratorPlaysAtUnityGain) {
    OfflineGenerator g;
    g.unit->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0.1f);
    g.unit->setShouldBypassEffect(true);
    auto bypassed = g.render(kBlock);
    EXPECT_NEAR(SignalAnalysis::rms(bypassed), 1.0, 1e-6);
}

}  // namespace

// A stopped engine renders none of its nodes: changes waiting for frames it will not render now are applied as it
// stops, and those made while it is stopped apply at once, a kernel's and a mixer's alike, with nothing to glide
// through: the next start plays them from its first frame.
TEST(GainGeneratorRendering, WhileTheEngineIsStoppedChangesApplyAtOnceAfterWhatWaited) {
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    const AVAudioFormat format = *AVAudioFormat::standardFormat(kGeneratorRate, 2);
    registerComponent<TestGainGenerator>();
    std::shared_ptr<AVAudioUnit> node;
    AVAudioUnit::instantiate(componentDescriptionOf<TestGainGenerator>(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
    ASSERT_TRUE(node);
    auto unit = std::dynamic_pointer_cast<TestGainGeneratorUnit>(node->auAudioUnit());
    unit->setParameterImmediatelyWithAddress(TestGainDSP::rampDurationAddress, 0.01f);
    auto mixer = AVAudioMixerNode::make();
    engine->attach(node);
    engine->attach(mixer);
    engine->connect(node, mixer, format);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    engine->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline, format, kBlock);
    engine->start();
    auto buffer = AVAudioPCMBuffer::make(format, kBlock);
    ASSERT_EQ(engine->renderOffline(kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);
    const auto gain = parameterForKey(*unit->parameterTree(), "gain");
    {
        const AUEventTimeScope far(engine->manualRenderingSampleTime() + AUEventSampleTime(10 * kGeneratorRate));
        gain->setValue(0.25f);
        mixer->setOutputVolume(0.5f);
    }
    EXPECT_EQ(gain->value(), 1.0f) << "waits for its frame";
    EXPECT_EQ(mixer->renderedVolume(), 1.0f) << "waits for its frame";
    engine->stop();
    EXPECT_EQ(gain->value(), 0.25f) << "applied as the engine stopped";
    EXPECT_EQ(mixer->renderedVolume(), 0.5f) << "applied as the engine stopped";
    gain->setValue(0.125f);
    mixer->setOutputVolume(0.25f);
    EXPECT_EQ(mixer->renderedVolume(), 0.25f) << "at once while stopped";
    engine->start();
    ASSERT_EQ(engine->renderOffline(kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);
    const float* left = buffer->floatChannelData()[0];
    EXPECT_EQ(*std::min_element(left, left + kBlock), 0.125f * 0.25f);
    EXPECT_EQ(*std::max_element(left, left + kBlock), 0.125f * 0.25f);
}
