/*
 * Exercises the main queue, serial queues and the global queue, with delayed work coming due when
 * a test advances its clock rather than by waiting. The main queue runs its work when the test
 * thread drains it, either directly or through runUntil, which keeps going until a condition holds
 * or its time is up. Work on the other queues runs off the main thread, so tests meet it through
 * sync, atomics or blocks handed back to the main queue. The main queue is shared by the process,
 * hence the drain before each fixture test.
 */
#include "DispatchQueue.h"
#include "PerformRequests.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test starts with an empty main queue; each finishes the work it queued.
class DispatchQueueTest : public ::testing::Test {
protected:
    // The clock member is constructed before SetUp runs, so it already exists when this drain
    // decides what is due.
    void SetUp() override { DispatchQueue::main().drain(); }
    DispatchTestClock clock;
};

}  // namespace

TEST_F(DispatchQueueTest, MainQueueRunsDelayedWorkInOrderAsTheClockAdvances) {
    std::string ran;
    auto& mainQueue = DispatchQueue::main();
    const auto start = clock.now();
    // Submitted as c, a, d, b, so the expected "0abcd" can only come from ordering by deadline,
    // with submission order breaking the tie at 2.0.
    mainQueue.asyncAfter(start + 2.0, [&] { ran += "c"; });
    mainQueue.asyncAfter(start + 0.5, [&] { ran += "a"; });
    mainQueue.asyncAfter(start + 2.0, [&] { ran += "d"; });  // same deadline: submission order
    mainQueue.asyncAfter(start + 1.0, [&] { ran += "b"; });
    mainQueue.async([&] { ran += "0"; });

    struct Step {
        double advance;
        const char* ranSoFar;
    };
    // The advances add up to 0, 0.25, 0.5, 0.75, 1.0, 1.5 and 2.0 seconds. So a appears at 0.5, b
    // at 1.0 and c with d at 2.0: work is due as soon as the clock reaches its deadline, not only
    // after it.
    const Step steps[] = {{0, "0"}, {0.25, "0"}, {0.25, "0a"}, {0.25, "0a"}, {0.25, "0ab"}, {0.5, "0ab"}, {0.5, "0abcd"}};
    for (const auto& step : steps) {
        clock.advance(step.advance);
        mainQueue.drain();
        EXPECT_EQ(ran, step.ranSoFar) << "after advancing by " << step.advance;
    }
}

TEST_F(DispatchQueueTest, MainQueueRunsOnlyWhenDrainedAndDrainsWorkAddedWhileDue) {
    auto& mainQueue = DispatchQueue::main();
    std::vector<int> ran;
    mainQueue.async([&] {
        ran.push_back(1);
        mainQueue.async([&] { ran.push_back(3); });
        mainQueue.asyncAfter(DispatchTime::now() + 1, [&] { ran.push_back(4); });
    });
    mainQueue.async([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    // Counts the two blocks queued up front and the one the first block added while the drain ran.
    // That one went in behind block 2, hence 1, 2, 3; the block due in a second stays pending.
    EXPECT_EQ(mainQueue.drain(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mainQueue.pendingCount(), 1u);
    clock.advance(1);
    mainQueue.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

// A thread that may not enqueue (a render thread) leaves a flag; the main queue's drain picks it up.
TEST_F(DispatchQueueTest, DrainHandlersRunAtEveryDrainInTheOrderAddedUntilRemoved) {
    auto& mainQueue = DispatchQueue::main();
    std::atomic<bool> raised{false};
    std::vector<std::string> ran;
    const auto first = mainQueue.addDrainHandler([&] {
        // The exchange reads and clears the flag in one step, so one raise is handled by one drain
        // and a raise from another thread in between is not lost.
        if (raised.exchange(false)) ran.push_back("first");
    });
    const auto second = mainQueue.addDrainHandler([&] { ran.push_back("second"); });
    std::thread([&] { raised = true; }).join();
    mainQueue.async([&] { ran.push_back("work"); });
    EXPECT_EQ(mainQueue.drain(), 1u);  // handlers are not counted as work
    mainQueue.drain();
    mainQueue.removeDrainHandler(second);
    mainQueue.drain();
    mainQueue.removeDrainHandler(first);
    raised = true;
    mainQueue.drain();
    // The first drain gives "first", "second", "work": handlers run ahead of the queued work. The
    // second finds the flag cleared and adds only "second". The last two add nothing, the final
    // one although the flag is raised, because its handler has been removed.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "work", "second"}));
}

TEST_F(DispatchQueueTest, CancelledWorkNeverRuns) {
    auto& mainQueue = DispatchQueue::main();
    int ran = 0;
    auto item = DispatchWorkItem::make([&] { ++ran; });
    mainQueue.asyncAfter(clock.now() + 1, item);
    item->cancel();

    int target = 0, other = 0;
    int timeouts = 0, otherTimeouts = 0;
    // The address of target serves only as the key that groups requests; its value is never read.
    // Two equal requests are both kept, so the count below is 2.
    PerformRequests::perform(&target, 1.6, [&] { ++timeouts; });
    PerformRequests::perform(&target, 1.6, [&] { ++timeouts; });
    PerformRequests::perform(&other, 1.6, [&] { ++otherTimeouts; });
    EXPECT_EQ(PerformRequests::pendingCount(&target), 2u);
    clock.advance(1.0);
    mainQueue.drain();
    // At 1.0 this drops both of target's requests, due at 1.6, but not the one for other. The
    // request armed next is due at 2.6, so at 2.0 only other's has run, and at 3.0 target's has
    // run once.
    PerformRequests::cancelPreviousPerformRequests(&target);
    PerformRequests::perform(&target, 1.6, [&] { ++timeouts; });  // re-armed after the cancel
    clock.advance(1.0);
    mainQueue.drain();
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(otherTimeouts, 1);
    clock.advance(1.0);
    mainQueue.drain();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(PerformRequests::pendingCount(&target), 0u);
}

TEST_F(DispatchQueueTest, SerialQueueRunsInOrderOnItsOwnThread) {
    auto queue = DispatchQueue::make("test.serial");
    EXPECT_EQ(queue->label(), "test.serial");
    std::vector<int> order;
    std::atomic<bool> offMain{true};
    for (int i = 0; i < 100; ++i)
        queue->async([&, i] {
            // The vector needs no lock: the blocks run one after another on this queue, and the
            // sync below returns only after all of them, before the test reads it.
            order.push_back(i);
            if (Thread::isMainThread() || !queue->isCurrent()) offMain = false;
        });
    // sync waits for everything before it, returns the block's value and runs nested sync inline.
    const std::size_t seen = queue->sync([&] { return queue->sync([&] { return order.size(); }); });
    EXPECT_EQ(seen, 100u);
    EXPECT_TRUE(offMain);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(Thread::isMainThread());
    // An exception thrown inside the block must reach the caller of sync.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("inside"); }), std::runtime_error);
}

TEST_F(DispatchQueueTest, SerialQueueDelayedWorkWaitsForTheClock) {
    auto queue = DispatchQueue::make("test.delayed");
    std::atomic<int> ran{0};
    queue->asyncAfter(clock.now() + 10, [&] { ++ran; });
    // Lets the queue get past the work submitted before it, so a count of 0 means the delayed
    // block was held back and not merely that the thread had not got there yet.
    queue->sync([] {});
    EXPECT_EQ(ran, 0);
    clock.advance(10);
    // The queue's own thread picks the block up some time after the advance, so the test waits for
    // it instead of checking at once.
    EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return ran == 1; }, 5.0)) << "the work due after the clock moved never ran";
}

TEST_F(DispatchQueueTest, GlobalQueueWorkCanHandResultsToTheMainQueue) {
    std::atomic<int> delivered{0};
    for (int i = 0; i < 8; ++i)
        DispatchQueue::global().async([&] {
            const bool onWorker = !Thread::isMainThread();
            // onWorker is captured by value because the worker's block may have returned by the
            // time the main queue runs this one; delivered lives in the test, which waits for all
            // eight.
            DispatchQueue::main().async([&, onWorker] {
                if (onWorker && Thread::isMainThread()) ++delivered;
            });
        });
    EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return delivered == 8; }, 5.0)) << "not all eight results reached the main queue";
}

TEST(DispatchQueue, MainQueueSyncFromAWorkerWaitsForTheMainThread) {
    auto queue = DispatchQueue::make("test.to-main");
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    queue->async([&] {
        // Blocks the worker until the main thread runs the block, which happens inside runUntil
        // below. ranOnMain can be a plain bool because it is written before the atomic done is set
        // and read after done is seen.
        DispatchQueue::main().sync([&] { ranOnMain = Thread::isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(DispatchQueue::main().runUntil([&] { return done.load(); }, 5.0)) << "the worker's sync onto the main queue never returned";
    EXPECT_TRUE(ranOnMain);
}
