#include "AllocationCounter.h"
#include "AUTimedChangeQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The plug-in's render thread makes changes between its cycles; one that finds the queue full makes room from the
// render's side and never allocates (nor waits), however many it makes.
TEST(RenderPathAllocations, TheRenderThreadMakesRoomInAFullChangeQueueWithoutAllocating) {
    AUTimedChangeQueue<int> queue(8);
    std::vector<int> applied;
    applied.reserve(1000);
    const auto apply = [&](int change) { applied.push_back(change); };
    queue.setRendering(true, apply);
    queue.beginCycle(0, 64, 0, apply);
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        const RenderThreadScope rendering;
        for (int i = 0; i < 200; ++i) queue.submit(AUEventSampleTimeImmediate + i / 4, i, apply);
        queue.beginCycle(64, 64, 64, apply);
        for (AUEventSampleTime t = 0; queue.nextTime(t) && t < 128;) queue.applyUntil(t, apply);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    ASSERT_EQ(applied.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(applied[std::size_t(i)], i);
}

}  // namespace
