// A hosted plug-in's worker at the end of a run: whatever it still holds reaches the plug-in before the instance
// is deactivated or freed, so that nothing the plug-in was handed, or handed back to be freed, is lost.
#include "LV2HostTestSupport.h"
#include "LV2TestFolder.h"
#include "WaitFor.h"
#include "WorkerHandOverCounts.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace LV2HostTest;

constexpr const char* kWorkerHandOver = "urn:sonorix:tests:worker-hand-over";

TEST(LV2Worker, WhatTheWorkerThreadStillHoldsReachesThePlugInBeforeItIsDeactivatedOrFreed) {
    LV2TestFolder folder;
    const auto library = folder.linkBuilt("worker-hand-over.lv2");
    // Held open by the test too: the counts outlive every instance.
    void* opened = dlopen(library.c_str(), RTLD_NOW);
    ASSERT_TRUE(opened) << dlerror();
    auto* counts = static_cast<WorkerHandOverCounts*>(dlsym(opened, kWorkerHandOverCountsSymbol));
    ASSERT_TRUE(counts);

    // Each way an instance ends a run finds the worker's second block answered and not yet received; receiving
    // it hands the first block back to the worker, to be freed.
    enum class Ending { reset, deallocation, release };
    for (Ending ending : {Ending::reset, Ending::deallocation, Ending::release}) {
        SCOPED_TRACE(int(ending));
        counts->reset();
        auto unit = make(kWorkerHandOver);
        ASSERT_TRUE(unit);
        {
            Render render(unit);
            unit->allocateRenderResources();
            for (int cycle = 1; cycle <= 2; ++cycle) {
                ASSERT_EQ(render(), noErr);
                ASSERT_TRUE(waitFor([&] { return counts->answered == cycle; })) << "the worker's answer to the cycle's request never came";
            }
        }
        if (ending == Ending::reset) unit->reset();
        if (ending == Ending::deallocation) unit->deallocateRenderResources();
        if (ending == Ending::release) unit.reset();
        EXPECT_EQ(counts->deactivations, 1);
        EXPECT_EQ(counts->unfinishedAtDeactivation, 0) << "requests not done, answers not received or run not ended";
        unit.reset();
        EXPECT_EQ(counts->unfinishedAtCleanup, 0);
        EXPECT_EQ(counts->allocated, 2);
        EXPECT_EQ(counts->freed, 2);
    }
    dlclose(opened);
}

}  // namespace
