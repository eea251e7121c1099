#include "SXKernelHandOff.h"

#include "AUEventTimeScope.h"
#include "RenderThreadScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Requests that note their number in a log, so that what ran, and in which order, shows.
struct Log {
    std::vector<int> applied;
    void ask(SXKernelHandOff& handOff, int number) {
        handOff.perform([this, number] { applied.push_back(number); });
    }
};

TEST(SXKernelHandOff, RequestsApplyAtOnceUntilRenderingThenInOrderAtTheStartOfACycle) {
    SXKernelHandOff handOff;
    Log log;
    log.ask(handOff, 1);
    EXPECT_EQ(log.applied, std::vector<int>{1}) << "no render runs: at once";

    handOff.setRendering(true);
    log.ask(handOff, 2);
    log.ask(handOff, 3);
    EXPECT_EQ(log.applied, std::vector<int>{1}) << "rendering: for the render thread";
    std::thread([&] { handOff.beginCycle(0, 64); }).join();
    EXPECT_EQ(log.applied, (std::vector<int>{1, 2, 3}));

    log.ask(handOff, 4);
    handOff.setRendering(false);
    EXPECT_EQ(log.applied, (std::vector<int>{1, 2, 3, 4})) << "what waits applies when rendering ends";
    log.ask(handOff, 5);
    EXPECT_EQ(log.applied, (std::vector<int>{1, 2, 3, 4, 5}));
}


// A thread that asks faster than the render applies (here: as each request is applied, another thread asks again and
// the render waits until it has) must not hold a cycle: a cycle takes what was queued when it began, the rest waits.
TEST(SXKernelHandOff, ARequestQueuedWhileACycleAppliesWaitsForTheNextCycle) {
    struct Chain {
        SXKernelHandOff* handOff;
        bool asking = true;
        int applied = 0;
        void ask() {
            handOff->perform([this] {
                ++applied;
                if (asking && applied < 1000) std::thread([this] { ask(); }).join();  // the bound ends a runaway chain
            });
        }
    };
    SXKernelHandOff handOff;
    handOff.setRendering(true);
    Chain chain{&handOff};
    chain.ask();
    chain.ask();
    handOff.beginCycle(0, 64);
    EXPECT_EQ(chain.applied, 2) << "the two queued before the cycle, not those they queued";
    handOff.beginCycle(64, 64);
    EXPECT_EQ(chain.applied, 4);
    chain.asking = false;
    handOff.setRendering(false);
    EXPECT_EQ(chain.applied, 6) << "what waits when rendering ends still applies";
}

// An object a request takes out of use outlives the render thread's cycle and is freed on a thread that
// frees retired objects, never on the render thread.
TEST(SXKernelHandOff, RetiredObjectsAreFreedOffTheRenderThread) {
    struct Table {
        std::thread::id* freedOn;
        ~Table() { *freedOn = std::this_thread::get_id(); }
    };
    std::thread::id freedOn;
    auto* inUse = new Table{&freedOn};
    SXKernelHandOff handOff;
    handOff.setRendering(true);
    handOff.performRetiring([&handOff, &inUse] { handOff.retire(std::exchange(inUse, nullptr)); });
    std::thread([&] { handOff.beginCycle(0, 64); }).join();
    EXPECT_EQ(inUse, nullptr);
    EXPECT_EQ(freedOn, std::thread::id()) << "not freed by the render thread";
    handOff.freeRetired();
    EXPECT_EQ(freedOn, std::this_thread::get_id());
}

// A render that stalled while another thread swapped a table two thousand times (a waveform drawn, a fill) applies
// every swap in its next cycle: each table taken out of use comes back and is freed off the render thread, however
// many one cycle retires.
TEST(SXKernelHandOff, EveryObjectRetiredInOneCycleIsFreedOffTheRenderThread) {
    constexpr int kSwaps = 2000;
    struct Table {
        std::atomic<int>* freed;
        ~Table() { freed->fetch_add(1); }
    };
    std::atomic<int> freed{0};
    auto* inUse = new Table{&freed};
    SXKernelHandOff handOff;
    handOff.setRendering(true);
    for (int i = 0; i < kSwaps; ++i) {
        auto* fresh = new Table{&freed};
        handOff.freeRetired();
        handOff.performRetiring([&handOff, &inUse, fresh] { handOff.retire(std::exchange(inUse, fresh)); });
        handOff.freeRetired();
    }
    std::thread([&] {
        const RenderThreadScope rendering;
        handOff.beginCycle(0, 64);
    }).join();
    EXPECT_EQ(freed.load(), 0) << "freed by the render thread";
    handOff.freeRetired();
    EXPECT_EQ(freed.load(), kSwaps);
    EXPECT_EQ(handOff.unfreedCount(), 0u);
    delete inUse;
}

// Another thread times its requests through a time scope while the render thread takes them cycle by cycle: each
// lands in its cycle, none before its time, in the order made, none lost.
TEST(SXKernelHandOff, RequestsTimedOnAnotherThreadLandInTheirCyclesInOrder) {
    constexpr int kCount = 2000;
    constexpr int64_t kSpacing = 7, kCycle = 64;
    SXKernelHandOff handOff;
    handOff.setRendering(true);
    std::vector<int64_t> landed;  // the render thread's: the time each request was made for
    std::vector<int64_t> cycleEnds;
    landed.reserve(kCount);
    cycleEnds.reserve(kCount);
    std::thread asker([&] {
        for (int i = 0; i < kCount; ++i) {
            const int64_t time = i * kSpacing;
            const AUEventTimeScope scope(time);
            handOff.perform([&landed, time] { landed.push_back(time); });
        }
    });
    for (int64_t end = kCycle; landed.size() < std::size_t(kCount); end += kCycle) {
        const std::size_t before = landed.size();
        handOff.beginCycle(end - kCycle, kCycle);
        handOff.applyTimedUntil(end - 1);
        for (std::size_t i = before; i < landed.size(); ++i) cycleEnds.push_back(end);
        if (landed.size() == before) std::this_thread::yield();  // the asker is behind: the cycle waits for it
        if (end > kCount * kSpacing) end -= kCycle;                // past the last time: look again at the end
    }
    asker.join();
    ASSERT_EQ(landed.size(), std::size_t(kCount));
    for (std::size_t i = 0; i < landed.size(); ++i) {
        ASSERT_EQ(landed[i], int64_t(i) * kSpacing) << "out of order at " << i;
        ASSERT_LT(landed[i], cycleEnds[i]) << "after its cycle";
    }
}

}  // namespace
