/*
 * Exercises an audio unit through TestSynthAudioUnit, from bus formats and host blocks to delayed
 * state restores and rendering. The settings and the main dispatch queue are shared between tests,
 * so the fixture resets both before and after each one. Tests that involve the restore delay hold
 * a DispatchTestClock and move time by hand with advanceClock, so they never sleep. Rendering
 * needs allocateRenderResources first, then a scheduled MIDI event, then the render call.
 */
#include "SXAUv3ExtensionAudioUnit.h"

#include "DispatchQueue.h"
#include "SXSettings.h"
#include "TestSynthAudioUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class SXAUv3ExtensionAudioUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        SXSettings::restoreDefaults();
        DispatchQueue::main().removeAll();
    }
    void TearDown() override {
        DispatchQueue::main().removeAll();
        SXSettings::restoreDefaults();
    }
    // Reads the value back through the parameter tree, so a restore counts only once it has
    // reached the parameter itself.
    float tune(const AUAudioUnit& unit) const {
        return unit.parameterTree()->parameterWithAddress(TestSynthAudioUnit::tuneAddress)->value();
    }
};

}  // namespace

TEST_F(SXAUv3ExtensionAudioUnitTest, OutputBusIsTheFrameworksFormatAtTheSettingsRate) {
    for (double rate : {44100.0, 96000.0}) {
        // The rate must be set before make(), because the unit's bus is expected to carry the rate
        // in force when it was built.
        SXSettings::setSampleRate(rate);
        auto unit = TestSynthAudioUnit::make();
        ASSERT_EQ(unit->outputBusses()->count(), 1u);
        EXPECT_EQ(unit->outputBusses()->objectAtIndexedSubscript(0), unit->outputBus());
        EXPECT_EQ(unit->outputBus()->format().sampleRate(), rate);
        EXPECT_EQ(unit->outputBus()->format().channelCount(), 2u);
        EXPECT_EQ(unit->inputBusses()->count(), 0u);
    }
}

TEST_F(SXAUv3ExtensionAudioUnitTest, SupportsEveryViewConfigurationOffered) {
    auto unit = TestSynthAudioUnit::make();
    testing::internal::CaptureStderr();
    auto indices = unit->supportedViewConfigurations({{400, 300, true}, {800, 600, false}});
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1}));
    // Width 800 occurs only in the second configuration and a true controller flag only in the
    // first, so the two searches together show that both were printed.
    EXPECT_NE(printed.find("width 800"), std::string::npos);
    EXPECT_NE(printed.find("has controller true"), std::string::npos);
}

TEST_F(SXAUv3ExtensionAudioUnitTest, KeepsTheHostsBlocksOnlyWhileAllocated) {
    auto unit = TestSynthAudioUnit::make();
    unit->setMusicalContextBlock([](double*, double*, int64_t*, double*, int64_t*, double*) { return true; });
    unit->allocateRenderResources();
    EXPECT_TRUE(unit->mcb().has_value());
    EXPECT_FALSE(unit->tsb().has_value());  // the host offered none
    EXPECT_FALSE(unit->moeb().has_value());
    unit->deallocateRenderResources();
    EXPECT_FALSE(unit->mcb().has_value());
}

TEST_F(SXAUv3ExtensionAudioUnitTest, ANewerStateCancelsTheDelayedRestoreOfAnOlderOne) {
    DispatchTestClock clock;
    auto unit = TestSynthAudioUnit::make();
    unit->setFullState({{"parameters", {{"tune", 2.0}}}});
    DispatchQueue::main().advanceClock(TestSynthAudioUnit::kRestoreDelay / 2);
    unit->setFullState({{"presetNumber", 1}, {"parameters", {{"tune", 9.0}}}});
    EXPECT_EQ(unit->currentPreset()->name(), "Octave Down");  // selected at once, its values not loaded
    // With a delay of D, the older restore is due at D and the newer at 1.5D. This step reaches
    // 0.5D + 0.75D = 1.25D, between the two, so tune must still be 0; the next step reaches 2.25D
    // and lets 9.0 through.
    DispatchQueue::main().advanceClock(TestSynthAudioUnit::kRestoreDelay * 0.75);
    EXPECT_EQ(tune(*unit), 0.0f) << "the older restore ran";
    DispatchQueue::main().advanceClock(TestSynthAudioUnit::kRestoreDelay);
    EXPECT_EQ(tune(*unit), 9.0f);
}

TEST_F(SXAUv3ExtensionAudioUnitTest, ARestoreStillWaitingEndsWithTheUnit) {
    DispatchTestClock clock;
    auto unit = TestSynthAudioUnit::make();
    unit->setFullState({{"parameters", {{"tune", 2.0}}}});
    unit.reset();
    EXPECT_EQ(DispatchQueue::main().advanceClock(1.0), 0u);
}

TEST_F(SXAUv3ExtensionAudioUnitTest, BuffersWithoutMemoryRenderIntoTheUnitsOwn) {
    auto unit = TestSynthAudioUnit::make();
    unit->allocateRenderResources();
    // Note-on for key 69 at full velocity; without it the final loudness check would have only
    // silence to measure.
    unit->scheduleMIDIEvent(0, 0, 3, std::vector<uint8_t>{0x90, 69, 127}.data());
    std::vector<float> left(512, 1.0f);
    FixedAudioBufferList<2> list;
    list.list()->mBuffers[0] = {1, UInt32(left.size() * sizeof(float)), left.data()};
    // A null mData asks the unit to supply the memory, while the first buffer keeps the caller's
    // pointer.
    list.list()->mBuffers[1] = {1, 0, nullptr};
    AudioTimeStamp timestamp;
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(unit->render(&flags, &timestamp, 512, 0, list.list(), {}), noErr);
    ASSERT_NE(list.list()->mBuffers[1].mData, nullptr);
    EXPECT_EQ(list.list()->mBuffers[0].mData, left.data());
    const auto* right = static_cast<const float*>(list.list()->mBuffers[1].mData);
    // Because left starts filled with 1.0, the peak check alone would pass on an untouched buffer;
    // matching the right channel guards against that.
    EXPECT_EQ(std::vector<float>(right, right + 512), left);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), 0.05f);
}
