#include "AllocationCounter.h"
#include "OfflineChainRig.h"
#include "SXAmplitudeTracker.h"
#include "SXCompressor.h"
#include "SonorixEngineFixture.h"

#include <atomic>

namespace {

using DynamicsRealtime = SonorixEngineFixture;

// A compressor and a tracker in the engine render without allocating, with the threshold callback firing,
// the mode changing and the compressor's values moving between the cycles.
TEST_F(DynamicsRealtime, CompressorAndTrackerRenderWithoutAllocating) {
    OfflineChainRig rig;
    auto compressor = SXCompressor::make(rig.source(0.8f, 110), -20, 4);
    std::atomic<int> crossings{0};
    auto tracker = SXAmplitudeTracker::make(compressor, 10, 0.05, [&](bool) { ++crossings; });
    rig.play(tracker);
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), OfflineChainRig::kBlock);
    auto engine = SXManager::engine();
    ASSERT_EQ(engine->renderOffline(OfflineChainRig::kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);

    AllocationCounter::reset();
    for (int cycle = 0; cycle < 64; ++cycle) {
        tracker->setMode(AmplitudeTrackingMode(cycle % 3));
        compressor->setThreshold(cycle % 2 ? -30 : -10);
        tracker->setThreshold(cycle % 8 < 4 ? 0.01 : 10);
        AllocationCounter::Scope watch;
        ASSERT_EQ(engine->renderOffline(OfflineChainRig::kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_GT(crossings.load(), 4);
}

}  // namespace
