#include "AllocationCounter.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SXClipRecorder.h"
#include "SXWaveTable.h"
#include "SonorixEngineFixture.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using SXPlaybackRealtime = SonorixEngineFixture;

// After its first cycle the wave-table player renders without allocating while it loops and calls back, its
// points, rate, volume and loop flag change, it stops and starts, and a new table is swapped in.
TEST_F(SXPlaybackRealtime, TheWaveTableKernelRendersWithoutAllocating) {
    std::atomic<int> loops{0}, completions{0};
    auto node = SXWaveTable::make(nullptr, 0, 0, 1, 1, 4096, [&] { ++completions; });
    std::vector<float> ramp(4096);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 4096.0f;
    ASSERT_TRUE(node->internalAU()->loadAudioData(ramp.data(), 4096, 44100, 1));
    node->setLoopCallback([&] { ++loops; });
    node->setEndPoint(4096);
    node->setLoopStartPoint(100);
    node->setLoopEndPoint(900);
    node->setLoopEnabled(true);
    SXManager::setOutput(node);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    node->start();
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    AllocationCounter::reset();
    for (int cycle = 0; cycle < 128; ++cycle) {
        if (cycle == 30) {
            ASSERT_TRUE(node->internalAU()->loadAudioData(ramp.data(), 2048, 88200, 2));
        }
        if (cycle % 8 == 0) node->setRate(cycle % 16 ? 1.37 : -0.5);
        if (cycle == 40) node->setVolume(0.5);
        if (cycle == 50) node->play(uint32_t(10), uint32_t(300));
        if (cycle == 60) node->setLoopEnabled(false);
        if (cycle == 90) node->start();
        AllocationCounter::Scope watch;
        ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_GT(loops.load(), 0);
    EXPECT_GT(completions.load(), 0);
}

// The recorder's tap copies every cycle on the render thread without allocating; the clip itself is cut and
// written on the tap's thread.
TEST_F(SXPlaybackRealtime, TheClipRecordersTapRendersWithoutAllocating) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f, 220);
    SXManager::setOutput(source);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
    auto recorder = SXClipRecorder::make(source);
    recorder->start();
    std::atomic<int> clips{0};
    recorder->recordClip(0.01, 0.2, nullptr, [&](const ClipRecordingResult& result) {
        if (result.isClip()) ++clips;
    });
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    // Far faster than real time: every few cycles, the tap's thread takes what was rendered before more comes, so
    // that no frame is dropped on the way.
    const auto tap = source->outputNode()->tapOnBus(0);
    ASSERT_NE(tap, nullptr);
    AllocationCounter::reset();
    for (int cycle = 0; cycle < 64; ++cycle) {
        {
            AllocationCounter::Scope watch;
            ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
        }
        if (cycle % 4 == 0) {
            ASSERT_TRUE(waitFor([&] { return tap->waitingFrames() < tap->bufferSize(); })) << "the tap's handler never took the frames waiting";
        }
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_TRUE(waitFor([&] { return clips.load() == 1; })) << "the recorded clip was never handed over";
}

}  // namespace
