/*
 * Checks an amplitude-measuring node and its audio unit at three depths: the node's own fields,
 * the unit's render block called by hand with constant input, and a sine played through the
 * engine. Direct rendering needs render resources allocated first, and a pull block then plays the
 * part of the upstream node. The followers keep their state from one call to the next, so RMS
 * levels are read only after enough frames to settle.
 */
#include "SXAmplitudeTracker.h"

#include "AudioComponentDescriptions.h"
#include "OSStatusError.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using SXAmplitudeTrackerTest = SonorixEngineFixture;

// No input node is connected, so tests that render the unit directly must feed it through a pull
// block.
std::shared_ptr<SXAmplitudeTracker> makeTracker(double halfPowerPoint = 10, double threshold = 1,
                                                SXAmplitudeTracker::ThresholdCallback callback = nullptr) {
    return SXAmplitudeTracker::make(nullptr, halfPowerPoint, threshold, std::move(callback));
}

// Renders the unit directly in calls of `frames`, its input a constant level; the left level after each call.
std::vector<float> renderLevels(SXAmplitudeTrackerAudioUnit& unit, float level, uint32_t frames, int calls) {
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    AudioBufferListStorage list(2);
    AURenderPullInputBlock pull = [level](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n,
                                          int64_t, AudioBufferList* in) -> OSStatus {
        for (UInt32 c = 0; c < in->mNumberBuffers; ++c)
            std::fill_n(static_cast<float*>(in->mBuffers[c].mData), n, level);
        return noErr;
    };
    auto render = unit.renderBlock();
    AudioTimeStamp ts{};
    std::vector<float> levels;
    for (int i = 0; i < calls; ++i) {
        // Refilled before each call, so that nothing a render wrote into the list carries over.
        // Each channel has its own mono buffer, at 4 bytes a frame.
        for (UInt32 c = 0; c < 2; ++c) list.list()->mBuffers[c] = {1, frames * 4, out[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a vector cannot do.
        EXPECT_EQ(render(&flags, &ts, frames, 0, list.list(), pull), noErr);
        ts.mSampleTime += frames;
        levels.push_back(unit.leftAmplitude());
    }
    return levels;
}

// Counts in render calls, not frames. If no level reaches the value, the result is levels.size().
std::size_t firstAtOrAbove(const std::vector<float>& levels, float value) {
    return std::size_t(std::find_if(levels.begin(), levels.end(), [&](float l) { return l >= value; }) - levels.begin());
}

TEST(AmplitudeTrackingMode, RawValuesNameTheThreeModesOnly) {
    struct Case {
        int32_t raw;
        std::optional<AmplitudeTrackingMode> mode;
    };
    for (auto c : {Case{0, AmplitudeTrackingMode::rms}, Case{1, AmplitudeTrackingMode::maxRMS},
                   Case{2, AmplitudeTrackingMode::peak}, Case{3, std::nullopt}, Case{-1, std::nullopt}}) {
        EXPECT_EQ(amplitudeTrackingMode(c.raw), c.mode) << c.raw;
    }
}

TEST_F(SXAmplitudeTrackerTest, TheNodeRunsAnOlderUnitWithoutParameters) {
    auto node = makeTracker(10, 0.25);
    ASSERT_TRUE(node->internalAU());
    EXPECT_EQ(node->avAudioUnit(), node->avAudioNode());
    // The unit publishes no parameters, so there is no handle through which the half-power point
    // could be moved later.
    EXPECT_EQ(node->halfPowerPointParameter(), nullptr);
    EXPECT_TRUE(node->internalAU()->parameterTree()->allParameters().empty());
    EXPECT_EQ(node->internalAU()->inputBusses()->count(), 1u);
    EXPECT_EQ(node->internalAU()->componentName(), "Local SXAmplitudeTracker");
    auto d = SXAmplitudeTracker::ComponentDescription();
    EXPECT_EQ(d.componentType, fourCC("aufx"));
    EXPECT_EQ(d.componentSubType, fourCC("rmsq"));
    EXPECT_EQ(d.componentManufacturer, fourCC("Snrx"));
    EXPECT_EQ(node->threshold(), 0.25);
    EXPECT_EQ(node->mode(), AmplitudeTrackingMode::rms);
}

TEST_F(SXAmplitudeTrackerTest, StartStopAndBypassToggleTheMeasurement) {
    auto node = makeTracker();
    EXPECT_TRUE(node->isStarted());
    node->stop();
    EXPECT_FALSE(node->isStarted());
    node->start();
    EXPECT_TRUE(node->isStarted());
    // Bypass and start/stop show up in one state: a bypassed unit reads as stopped, and clearing
    // the bypass makes it read as started without a call to start().
    node->internalAU()->setShouldBypassEffect(true);
    EXPECT_FALSE(node->isStarted());
    node->internalAU()->setShouldBypassEffect(false);
    EXPECT_TRUE(node->isStarted());

    SXAmplitudeTracker idle;  // no unit: fields only
    idle.setThreshold(0.3);
    idle.setMode(AmplitudeTrackingMode::peak);
    // With no unit there is nothing to switch on, so isStarted stays false and the amplitude reads
    // 0, while threshold and mode are still remembered.
    idle.start();
    EXPECT_EQ(idle.threshold(), 0.3);
    EXPECT_EQ(idle.mode(), AmplitudeTrackingMode::peak);
    EXPECT_FALSE(idle.isStarted());
    EXPECT_EQ(idle.amplitude(), 0.0);
}

TEST_F(SXAmplitudeTrackerTest, UnequalInputAndOutputChannelsFailTheAllocationWith10875) {
    auto unit = makeTracker()->internalAU();
    // The mismatch is accepted here and refused only at allocation, which must leave the unit
    // unallocated. Setting two channels again makes the same unit usable.
    unit->outputBus()->setFormat(*AVAudioFormat::standardFormat(44100, 1));
    try {
        unit->allocateRenderResources();
        FAIL() << "allocated";
    } catch (const OSStatusError& error) {
        EXPECT_EQ(error.status(), -10875);
        EXPECT_EQ(error.domain(), NSOSStatusErrorDomain);
    }
    EXPECT_FALSE(unit->renderResourcesAllocated());

    unit->outputBus()->setFormat(*AVAudioFormat::standardFormat(44100, 2));
    EXPECT_NO_THROW(unit->allocateRenderResources());
    EXPECT_TRUE(unit->renderResourcesAllocated());
}

// The half-power point given at creation sets the follower's speed once render resources are allocated.
TEST_F(SXAmplitudeTrackerTest, TheHalfPowerPointTakesEffectAtAllocation) {
    auto slow = makeTracker(10)->internalAU();
    auto fast = makeTracker(100)->internalAU();
    for (auto& unit : {slow, fast}) unit->allocateRenderResources();
    // Short calls of 16 frames resolve the moment of crossing finely. A half-power point ten times
    // as high reaches 0.9 in about a tenth of the calls; the tolerance of 1 allows for counting in
    // whole calls.
    auto slowLevels = renderLevels(*slow, 1.0f, 16, 400);
    auto fastLevels = renderLevels(*fast, 1.0f, 16, 400);
    const double ratio = double(firstAtOrAbove(slowLevels, 0.9f)) / double(firstAtOrAbove(fastLevels, 0.9f));
    EXPECT_NEAR(ratio, 10.0, 1.0);
}

TEST_F(SXAmplitudeTrackerTest, TheRenderBlockReturnsAPullFailureAndDeallocationStopsIt) {
    auto unit = makeTracker()->internalAU();
    unit->allocateRenderResources();
    AudioBufferListStorage list(2);
    std::vector<float> left(64), right(64);
    list.list()->mBuffers[0] = {1, 256, left.data()};
    list.list()->mBuffers[1] = {1, 256, right.data()};
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    AURenderPullInputBlock failing = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                        int64_t, AudioBufferList*) -> OSStatus { return -50; };
    // The pull block's status comes back unchanged, while a null pull block has an error of its
    // own.
    EXPECT_EQ(unit->renderBlock()(&flags, &ts, 64, 0, list.list(), failing), -50);
    EXPECT_EQ(unit->renderBlock()(&flags, &ts, 64, 0, list.list(), nullptr), kAudioUnitErr_NoConnection);
    unit->deallocateRenderResources();
    EXPECT_FALSE(unit->renderResourcesAllocated());
    unit->allocateRenderResources();  // and again, with fresh followers
    // 200 calls of 512 frames give the followers 102,400 frames to settle on the constant 0.5.
    EXPECT_NEAR(renderLevels(*unit, 0.5f, 512, 200).back(), 0.5f, 1e-3);
}

// Output buffers without memory are rendered in place, in the unit's input buffers.
TEST_F(SXAmplitudeTrackerTest, OutputWithoutMemoryRendersInPlace) {
    auto unit = makeTracker()->internalAU();
    // Mode 2 is peak, which reads the constant 0.7 within a single 64-frame call; an RMS follower
    // would still be rising.
    unit->setMode(2);
    unit->allocateRenderResources();
    AudioBufferListStorage list(2);
    list.list()->mBuffers[0] = {1, 256, nullptr};
    list.list()->mBuffers[1] = {1, 256, nullptr};
    AURenderPullInputBlock pull = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n, int64_t,
                                     AudioBufferList* in) -> OSStatus {
        for (UInt32 c = 0; c < in->mNumberBuffers; ++c) std::fill_n(static_cast<float*>(in->mBuffers[c].mData), n, 0.7f);
        return noErr;
    };
    AudioTimeStamp ts{};
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(unit->renderBlock()(&flags, &ts, 64, 0, list.list(), pull), noErr);
    ASSERT_NE(list.list()->mBuffers[1].mData, nullptr);
    EXPECT_EQ(static_cast<float*>(list.list()->mBuffers[1].mData)[63], 0.7f);
    EXPECT_FLOAT_EQ(unit->rightAmplitude(), 0.7f);
}

// Through the engine: a 0.5 sine passes unchanged and the meters read its level; the callback comes from the
// render thread.
TEST_F(SXAmplitudeTrackerTest, ASineThroughTheEngineIsMeasuredAndPassesUnchanged) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f, 441);
    std::atomic<int> risen{0};
    // 0.3 lies below the sine's RMS of 0.5 / sqrt(2) = 0.354, so the level crosses it once on the
    // way up. The counter adds 1 for a rise and takes 1 off for a fall: 1 after playing, 0 once
    // stopping has brought the level down.
    auto node = SXAmplitudeTracker::make(source, 10, 0.3, [&](bool above) { risen += above ? 1 : -1; });
    rig.play(node);
    auto out = rig.renderChannels(88200);
    EXPECT_NEAR(node->leftAmplitude(), 0.5 / std::sqrt(2.0), 0.004);
    EXPECT_NEAR(node->amplitude(), node->leftAmplitude(), 1e-6);
    EXPECT_EQ(risen.load(), 1);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out[0], 441, 44100), 0.5, 1e-4);
    EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(out[1], 44100, 44100)), 0.5, 1e-3);

    node->setMode(AmplitudeTrackingMode::peak);
    // One period of 441 Hz is 100 frames at 44,100 Hz, so 512 frames contain several crests for
    // the peak reading.
    rig.render(512);
    EXPECT_NEAR(node->leftAmplitude(), 0.5, 1e-3);
    node->stop();
    auto stopped = rig.render(512);
    EXPECT_EQ(node->amplitude(), 0.0);
    EXPECT_EQ(risen.load(), 0);  // fell below the threshold while stopped
    EXPECT_NEAR(SignalAnalysis::peak(stopped), 0.5, 1e-3);
}

TEST_F(SXAmplitudeTrackerTest, ItLogsWhenItGoes) {
    // Resetting the temporary drops the test's only handle to the node, so the log line comes from
    // its destruction.
    makeTracker().reset();
    EXPECT_TRUE(logged("* SXAmplitudeTracker"));
}

}  // namespace
