#include "AUTimedChangeQueue.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr AUEventSampleTime kNext = AUTimedChangeQueue<int>::kNextCycle;

// A receiver that notes each change it is given with the frame the render was at (-1: at once, on the thread that
// made it), rendering cycles as a kernel does: what is due before the cycle at its start, then frame by frame.
struct Receiver {
    explicit Receiver(std::size_t capacity = 8) : queue(capacity) {}
    AUTimedChangeQueue<int> queue;
    std::vector<std::pair<int, int64_t>> applied;
    int64_t position = -1;

    void note(int change) { applied.push_back({change, position}); }
    void make(int change, AUEventSampleTime time) {
        queue.submit(time, change, [this](int c) { note(c); });
    }
    void makeValue(int change, uint64_t key) {
        queue.submitValue(kNext, change, key, [this](int c) { note(c); });
    }
    void render(int64_t start, uint32_t frames) {
        position = start;
        queue.beginCycle(start, frames, start, [this](int c) { note(c); });
        for (AUEventSampleTime t = 0; queue.nextTime(t) && t < start + int64_t(frames);) {
            position = t;
            queue.applyUntil(t, [this](int c) { note(c); });
        }
        position = -1;
    }
    void setRendering(bool rendering) {
        queue.setRendering(rendering, [this](int c) { note(c); });
    }
};

using Landings = std::vector<std::pair<int, int64_t>>;

// Changes made for two cycles, [1000, 1512) and [1512, 2024), land at their frames in the order of their times,
// however they arrived.
TEST(AUTimedChangeQueue, ChangesLandAtTheirFramesInTimeOrderWhateverOrderTheyArrive) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, AUEventSampleTime>> made;  // in the order made
        Landings expected;
    };
    const std::vector<Case> cases{
        {"two sources read one after the other", {{1, 1100}, {2, 1500}, {3, 1300}}, {{1, 1100}, {3, 1300}, {2, 1500}}},
        {"one time: in the order made", {{1, 1200}, {2, 1200}}, {{1, 1200}, {2, 1200}}},
        {"late: at the cycle's start, in time order, before untimed",
         {{1, 900}, {2, kNext}, {3, 800}},
         {{3, 1000}, {1, 1000}, {2, 1000}}},
        {"untimed: ahead of what is timed for the first frame", {{1, 1000}, {2, kNext}}, {{2, 1000}, {1, 1000}}},
        {"an offset into the next cycle", {{1, AUEventSampleTimeImmediate + 300}, {2, 1100}}, {{2, 1100}, {1, 1300}}},
        {"for a later cycle: in it", {{1, 1600}, {2, 1100}}, {{2, 1100}, {1, 1600}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        receiver.setRendering(true);
        for (const auto& [change, time] : c.made) receiver.make(change, time);
        receiver.render(1000, 512);
        receiver.render(1512, 512);
        EXPECT_EQ(receiver.applied, c.expected);
        EXPECT_TRUE(receiver.queue.isIdle());
    }
}

// Without a render, a change goes at once on the thread that makes it. What waits when rendering stops (untimed, or
// timed for frames that will not be rendered now) is applied then, in time order, ahead of anything made after.
TEST(AUTimedChangeQueue, WithoutARenderChangesApplyAtOnceAfterWhatWaitedInTimeOrder) {
    Receiver receiver;
    receiver.make(1, 5000);
    EXPECT_EQ(receiver.applied, (Landings{{1, -1}}));
    receiver.setRendering(true);
    receiver.make(2, 3000);
    receiver.make(3, kNext);
    receiver.make(4, 2000);
    EXPECT_EQ(receiver.applied.size(), 1u) << "rendering: for the render";
    receiver.setRendering(false);
    receiver.make(5, 100);
    EXPECT_EQ(receiver.applied, (Landings{{1, -1}, {3, -1}, {4, -1}, {2, -1}, {5, -1}}));
}

// A value goes at once, where whoever reads it sees it, unless a change of the same value waits ahead of it (here a
// controller's, timed for a frame the receiver has not rendered yet): then it queues behind that one, so that the
// older never overtakes it. Values of other keys are not held up.
TEST(AUTimedChangeQueue, AValueGoesAtOnceUnlessAChangeOfItWaits) {
    Receiver receiver;
    receiver.setRendering(true);
    receiver.queue.submitValue(900, 1, 7, [&](int c) { receiver.note(c); });
    receiver.makeValue(2, 7);  // the knob, after it
    receiver.makeValue(3, 8);  // another parameter
    EXPECT_EQ(receiver.applied, (Landings{{3, -1}}));
    receiver.render(1000, 512);
    EXPECT_EQ(receiver.applied, (Landings{{3, -1}, {1, 1000}, {2, 1000}})) << "the knob last, as it was made";
    receiver.makeValue(4, 7);
    EXPECT_EQ(receiver.applied.back(), (std::pair<int, int64_t>{4, -1})) << "nothing of it waits any more";
}

// A thread that is not rendering and finds the queue full chains a larger one: nothing made while the render does
// not take is lost, and the render takes it all, in order, a storeful at a time.
TEST(AUTimedChangeQueue, AFullQueueLosesNothingAndKeepsTheOrder) {
    Receiver receiver(8);
    receiver.setRendering(true);
    constexpr int kCount = 100;  // twelve queues' worth
    for (int i = 0; i < kCount; ++i) receiver.make(i, kNext);
    for (int64_t start = 0; !receiver.queue.isIdle(); start += 64) receiver.render(start, 64);
    ASSERT_EQ(receiver.applied.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(receiver.applied[std::size_t(i)].first, i);
    // Changes timed inside one cycle, more than the render's store holds: all of them, each at its frame.
    receiver.applied.clear();
    for (int i = 0; i < 30; ++i) receiver.make(i, 10000 + 2 * i);
    receiver.render(10000, 64);
    ASSERT_EQ(receiver.applied.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(receiver.applied[std::size_t(i)], (std::pair<int, int64_t>{i, 10000 + 2 * i}));
}

// A render that stalls while changes keep coming makes the queue grow. Once the render has caught up, the room is
// given back as the next changes come, down to the queue's first size, and nothing is lost or reordered on the way.
TEST(AUTimedChangeQueue, RoomGrownForAStalledRenderIsGivenBackOnceItCatchesUp) {
    constexpr std::size_t kCapacity = 8;
    Receiver receiver(kCapacity);
    receiver.setRendering(true);
    EXPECT_EQ(receiver.queue.chainedCapacity(), kCapacity);
    const int stalled = int(kCapacity * AUTimedChangeQueue<int>::kMaxGrowth);
    for (int i = 0; i < stalled; ++i) receiver.make(i, kNext);
    EXPECT_GE(receiver.queue.chainedCapacity(), std::size_t(stalled)) << "the queue grew";
    int64_t start = 0;
    for (; !receiver.queue.isIdle(); start += 64) receiver.render(start, 64);
    const int count = stalled + 2;
    for (int i = stalled; i < count; ++i, start += 64) {
        receiver.make(i, kNext);
        receiver.render(start, 64);
    }
    EXPECT_EQ(receiver.queue.chainedCapacity(), kCapacity);
    ASSERT_EQ(receiver.applied.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(receiver.applied[std::size_t(i)].first, i);
}

// The plug-in's render thread makes changes between its cycles (its host's events): finding the queue full it neither
// waits nor allocates, but takes what waits into the render's store, and with that full too applies the earliest at
// once. Nothing is lost and the order holds.
TEST(AUTimedChangeQueue, TheRenderThreadMakesRoomItselfInOrder) {
    Receiver receiver(8);
    receiver.setRendering(true);
    receiver.render(0, 64);
    {
        const RenderThreadScope rendering;
        for (int i = 0; i < 40; ++i) receiver.make(i, AUEventSampleTimeImmediate + i);
    }
    receiver.render(64, 64);
    ASSERT_EQ(receiver.applied.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(receiver.applied[std::size_t(i)].first, i);
    EXPECT_EQ(receiver.applied.back(), (std::pair<int, int64_t>{39, 64 + 39})) << "the latest still at its frame";
}

// Two threads make changes, each for later and later frames (two sources), while the render thread takes them cycle
// by cycle and the queue fills and grows: every change lands, none before its frame, each thread's in its order,
// and within a cycle in time order.
TEST(AUTimedChangeQueue, ChangesFromTwoThreadsLandWholeAndInTimeOrderWhileTheRenderRuns) {
    constexpr int kPerThread = 3000;
    constexpr int64_t kCycle = 64;
    Receiver receiver(16);
    receiver.setRendering(true);
    std::vector<std::pair<int, int64_t>> landed;  // the render thread's: change and the time it was for
    landed.reserve(2 * kPerThread);
    auto maker = [&](int source) {
        for (int i = 0; i < kPerThread; ++i) {
            const int64_t time = i * 5 + source * 2;
            receiver.queue.submit(time, source * kPerThread + i, [](int) {});
        }
    };
    std::thread a(maker, 0), b(maker, 1);
    int64_t start = 0;
    const auto note = [&](int c, AUEventSampleTime at) {
        ASSERT_LT(at, start + kCycle) << "before its frame";
        landed.push_back({c, at});
    };
    for (; landed.size() < std::size_t(2 * kPerThread); start += kCycle) {
        receiver.queue.beginCycle(start, kCycle, start, note);
        for (AUEventSampleTime t = 0; receiver.queue.nextTime(t) && t < start + kCycle;)
            receiver.queue.applyUntil(t, note);
        if (start > kPerThread * 5) std::this_thread::yield();  // past the last frame: wait for the makers
    }
    a.join();
    b.join();
    ASSERT_EQ(landed.size(), std::size_t(2 * kPerThread));
    int next[2] = {0, 0};
    for (const auto& [change, time] : landed) {
        const int source = change / kPerThread;
        ASSERT_EQ(change % kPerThread, next[source]++) << "out of order from source " << source;
    }
}

// Two threads make changes in bursts, each waiting for the render to take its burst before the next, while the render
// thread takes them cycle by cycle: the queue grows in a burst and gives the room back after it, again and again,
// while the render moves on. Every change lands, each thread's in its order. Then a last burst made while the render
// takes nothing surely grows the queue, and once the render has taken it, the next two changes bring the queue back
// to its first size while the render still runs.
TEST(AUTimedChangeQueue, RoomGrownInBurstsFromTwoThreadsIsGivenBackWhileTheRenderRuns) {
    constexpr std::size_t kCapacity = 4;
    constexpr int kBursts = 30, kPerBurst = 200, kPerThread = kBursts * kPerBurst;
    // Fewer than the rings up to kMaxGrowth times the first hold: the last burst never waits for the held render.
    constexpr int kLastBurst = 40;
    AUTimedChangeQueue<int> queue(kCapacity);
    queue.setRendering(true, [](int) {});
    std::array<std::atomic<int>, 3> landedFrom{};  // the two bursting threads', then this thread's
    std::vector<int> landed;  // the render thread's
    landed.reserve(2 * kPerThread + kLastBurst + 2);
    std::atomic<bool> made{false}, held{false};
    std::thread render([&] {
        const auto note = [&](int change) {
            landed.push_back(change);
            landedFrom[std::size_t(change / kPerThread)].fetch_add(1, std::memory_order_release);
        };
        for (int64_t start = 0; !made.load() || !queue.isIdle(); start += 64) {
            if (!held.load()) queue.beginCycle(start, 64, start, note);
            std::this_thread::yield();
        }
    });
    const auto maker = [&](int source) {
        for (int burst = 1; burst <= kBursts; ++burst) {
            for (int i = (burst - 1) * kPerBurst; i < burst * kPerBurst; ++i)
                queue.submit(kNext, source * kPerThread + i, [](int) {});
            ASSERT_TRUE(spinUntil([&] { return landedFrom[std::size_t(source)].load(std::memory_order_acquire) == burst * kPerBurst; }));
        }
    };
    std::thread a(maker, 0), b(maker, 1);
    a.join();
    b.join();

    int mine = 0;
    held = true;
    for (; mine < kLastBurst; ++mine) queue.submit(kNext, 2 * kPerThread + mine, [](int) {});
    EXPECT_GT(queue.chainedCapacity(), kCapacity) << "the last burst grew the queue";
    held = false;
    EXPECT_TRUE(spinUntil([&] { return landedFrom[2].load(std::memory_order_acquire) == kLastBurst; }));
    // The first change after it goes into a queue of the first size; the second, the render having moved past the
    // grown ones, frees them.
    for (const int end = mine + 2; mine < end; ++mine) {
        queue.submit(kNext, 2 * kPerThread + mine, [](int) {});
        EXPECT_TRUE(spinUntil([&] { return landedFrom[2].load(std::memory_order_acquire) == mine + 1; }));
    }
    EXPECT_EQ(queue.chainedCapacity(), kCapacity) << "given back while the render runs";

    made = true;
    render.join();
    ASSERT_EQ(landed.size(), std::size_t(2 * kPerThread + mine));
    int next[3] = {0, 0, 0};
    for (const int change : landed) {
        const int source = change / kPerThread;
        ASSERT_EQ(change % kPerThread, next[source]++) << "out of order from source " << source;
    }
    queue.setRendering(false, [](int) {});
    EXPECT_EQ(queue.chainedCapacity(), kCapacity);
}

// While nothing renders, two threads making changes at once (a source's notes while a preset loads) have them applied
// one after the other, as a render would, never both inside the receiver at the same time; a change that makes
// another while it is applied still has it applied at once.
TEST(AUTimedChangeQueue, ChangesFromTwoThreadsWithoutARenderApplyOneAtATime) {
    constexpr int kPerThread = 2000;
    AUTimedChangeQueue<int> queue(8);
    queue.setRendering(false, [](int) {});
    std::atomic<int> inside{0};
    int total = 0;  // the receiver's own state, touched only while a change is applied
    bool overlapped = false;
    std::function<void(int)> apply = [&](int change) {
        if (inside.fetch_add(1) != 0 && change >= 0) overlapped = true;
        total += 1;
        if (change == 0) queue.submit(kNext, -1, apply);  // made by the one applied: part of it
        inside.fetch_sub(1);
    };
    auto maker = [&] {
        for (int i = 0; i < kPerThread; ++i) queue.submit(kNext, i % 7, apply);
    };
    std::thread a(maker), b(maker);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(total, 2 * kPerThread + 2 * ((kPerThread + 6) / 7));
}

// A render that stops taking changes without its receiver being told (a server gone, a host that stopped calling) is
// not waited for without end: a thread making more changes than the queue holds at its largest goes on, and once
// rendering resumes every change lands, in order.
TEST(AUTimedChangeQueue, AThreadOutrunningARenderThatStoppedGoesOnAndLosesNothing) {
    constexpr std::size_t kCapacity = 4;
    const int count = int(kCapacity * AUTimedChangeQueue<int>::kMaxGrowth * 4);
    Receiver receiver(kCapacity);
    receiver.setRendering(true);
    receiver.render(0, 64);
    std::atomic<bool> made{false};
    std::thread maker([&] {
        for (int i = 0; i < count; ++i) receiver.queue.submit(kNext, i, [](int) {});
        made = true;
    });
    EXPECT_TRUE(spinUntil([&] { return made.load(); })) << "the maker still waits for a render that stopped";
    // Rendering again, which also lets a maker still waiting finish.
    for (int64_t start = 64; receiver.applied.size() < std::size_t(count) && start < 64 * 100'000; start += 64)
        receiver.render(start, 64);
    maker.join();
    ASSERT_EQ(receiver.applied.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(receiver.applied[std::size_t(i)].first, i);
}

}  // namespace
