#include "SXKernelHandOff.h"

#include "AllocationCounter.h"
#include "RenderThreadScope.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A cycle that applies more swaps than ever fitted a fixed room for what they retire hands every old object back
// without allocating.
TEST(SXKernelHandOffRealtime, ARenderRetiringManyObjectsAllocatesNothing) {
    constexpr int kSwaps = 3000;
    SXKernelHandOff handOff;
    handOff.setRendering(true);
    int* inUse = new int(-1);
    for (int i = 0; i < kSwaps; ++i) {
        int* fresh = new int(i);
        handOff.performRetiring([&handOff, &inUse, fresh] { handOff.retire(std::exchange(inUse, fresh)); });
    }
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        const RenderThreadScope rendering;
        handOff.beginCycle(0, 64);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_EQ(*inUse, kSwaps - 1);
    handOff.freeRetired();
    EXPECT_EQ(handOff.unfreedCount(), 0u);
    delete inUse;
}

}  // namespace
