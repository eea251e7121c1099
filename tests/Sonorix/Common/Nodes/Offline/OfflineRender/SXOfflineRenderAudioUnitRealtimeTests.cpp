#include "AVAudioEngine.h"
#include "AllocationCounter.h"
#include "NullAudioDevice.h"
#include "SXOfflineRenderNode.h"
#include "TestSineSource.h"
#include "RealtimeRenderLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The real-time path of the offline render unit allocates nothing: its first call (which keeps the pull
// block), passing audio through, silence while disabled, silence while an offline render holds the lock, and
// the kept pull block used from outside a cycle for more frames than a cycle holds.
TEST(SXOfflineRenderAudioUnitRealtime, EveryRealTimePathAllocatesNothing) {
    auto source = makeTestSineSource(0.5f, 441);
    auto node = SXOfflineRenderNode::make();
    const auto format = *AVAudioFormat::standardFormat(44100, 2);
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    engine->attach(source->avAudioNode());
    engine->attach(node->avAudioNode());
    engine->connect(source->avAudioNode(), node->avAudioNode(), 0, 0, format);
    engine->connect(node->avAudioNode(), engine->outputNode(), 0, 0, format);
    RealtimeRenderLoop loop(engine, format);
    const std::vector<float>& left = loop.left;
    auto renderWatched = [&] {
        AllocationCounter::Scope watch;
        return loop.renderOnce();
    };

    AllocationCounter::reset();
    for (int cycle = 0; cycle < 8; ++cycle) ASSERT_EQ(renderWatched(), AVAudioEngineManualRenderingStatus::success);
    EXPECT_GT(std::fabs(left[100]) + std::fabs(left[300]), 0.0f);
    node->setInternalRenderEnabled(false);
    ASSERT_EQ(renderWatched(), AVAudioEngineManualRenderingStatus::success);
    node->setInternalRenderEnabled(true);

    auto unit = node->internalAU();
    auto pull = unit->getPullInputBlock(nullptr);
    ASSERT_TRUE(pull);
    bool silent = false;
    ASSERT_TRUE(unit->render(
        512, pull,
        [&](AudioBufferList*, AVAudioFrameCount, SXOfflineRenderAudioUnit::ErrorOut) {
            std::thread([&] {
                ASSERT_EQ(renderWatched(), AVAudioEngineManualRenderingStatus::success);
                silent = std::all_of(left.begin(), left.end(), [](float s) { return s == 0; });
            }).join();
            return true;
        },
        nullptr));
    EXPECT_TRUE(silent);
    // A pull from outside the engine's cycles that is longer than a cycle renders in cycle-sized steps, into
    // the caller's memory, and allocates nothing either.
    constexpr AUAudioFrameCount kLongPull = 3 * RealtimeRenderLoop::kFrames;
    std::vector<float> longLeft(kLongPull), longRight(kLongPull);
    AudioBufferListStorage longList(2);
    longList.list()->mBuffers[0] = {1, kLongPull * 4, longLeft.data()};
    longList.list()->mBuffers[1] = {1, kLongPull * 4, longRight.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timestamp{};
    {
        AllocationCounter::Scope watch;
        ASSERT_EQ(pull(&flags, &timestamp, kLongPull, 0, longList.list()), noErr);
    }
    EXPECT_GT(std::fabs(longLeft[kLongPull - 100]) + std::fabs(longLeft[kLongPull - 300]), 0.0f);
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
