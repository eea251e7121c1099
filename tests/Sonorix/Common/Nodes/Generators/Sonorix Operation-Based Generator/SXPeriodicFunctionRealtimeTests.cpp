/*
 * Renders a periodic function's engine block by block while counting allocations, then drains the
 * main queue to see that the handler calls were queued all the same.
 */
#include "AllocationCounter.h"
#include "DispatchQueue.h"
#include "OfflineChainRig.h"
#include "SXPeriodicFunction.h"
#include "SonorixEngineFixture.h"

namespace {

using PeriodicFunctionRealtime = SonorixEngineFixture;

// A periodic function firing every few blocks renders without allocating; its calls come with the main queue.
TEST_F(PeriodicFunctionRealtime, TriggersReachTheMainQueueWithoutAllocatingOnTheRenderThread) {
    OfflineChainRig rig;
    int calls = 0;
    auto function = SXPeriodicFunction::make(0.02, [&] { ++calls; });
    SXManager::setOutput(rig.source(0));
    SXManager::start({function});
    function->start();
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), OfflineChainRig::kBlock);
    auto engine = SXManager::engine();
    // The first block is rendered before counting begins, so one-time setup is left out. Thirty
    // calls at 20 ms need about 0.6 seconds of rendered audio.
    ASSERT_EQ(engine->renderOffline(OfflineChainRig::kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);

    AllocationCounter::reset();
    for (int cycle = 0; cycle < 64; ++cycle) {
        AllocationCounter::Scope watch;
        ASSERT_EQ(engine->renderOffline(OfflineChainRig::kBlock, *buffer), AVAudioEngineManualRenderingStatus::success);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    DispatchQueue::main().drain();
    EXPECT_GE(calls, 30);
}

}  // namespace
