#include "DispatchQueue.h"
#include "DispatchTime.h"
#include "SXMIDITimeout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Runs a script of steps on a timeout, draining the main queue after each: "P" perform, "S" succeed,
// "+s" move the test clock on by s seconds.
struct TimeoutCounts {
    int successes = 0;
    int timeouts = 0;
    bool operator==(const TimeoutCounts&) const = default;
};

TimeoutCounts run(const std::string& script, bool onMainThread, double interval = 1.6) {
    DispatchTestClock clock;
    auto& mainQueue = DispatchQueue::main();
    mainQueue.drain();
    TimeoutCounts counts;
    {
        auto timeout = SXMIDITimeout::make(interval, onMainThread, [&] { ++counts.successes; },
                                           [&] { ++counts.timeouts; });
        std::istringstream steps(script);
        std::string step;
        while (steps >> step) {
            if (step == "P") timeout->perform({});
            else if (step == "S") timeout->succeed();
            else clock.advance(std::stod(step.substr(1)));
            mainQueue.drain();
        }
    }
    // Whatever is still armed runs out later; nothing of this timeout may outlive the test's counts.
    clock.advance(60);
    mainQueue.drain();
    return counts;
}

}  // namespace

TEST(SXMIDITimeout, FiresRestartsAndCancels) {
    struct Case {
        const char* script;
        TimeoutCounts mainQueue;   // callbacks on the main queue
        TimeoutCounts calling;     // callbacks on the triggering thread
    };
    const Case cases[] = {
        {"P +1.0 S", {1, 0}, {1, 0}},                         // answered in time
        {"P +1.5", {0, 1}, {0, 1}},                           // runs out later (after the script)
        {"P +1.6", {0, 1}, {0, 1}},
        {"P P +1.6", {0, 2}, {0, 2}},                         // timers are not merged
        {"P +1.0 P +1.0", {0, 2}, {0, 2}},
        {"S", {1, 0}, {1, 0}},                                // nothing armed: still a success
        {"S P +1.0 S P +1.0 S P +1.0 S P", {4, 1}, {4, 1}},   // a stream of restarts times out once, at the end
        {"P S P S", {2, 0}, {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script, true), c.mainQueue);
        EXPECT_EQ(run(c.script, false), c.calling);
    }
}

TEST(SXMIDITimeout, TimesOutOnlyAfterItsInterval) {
    DispatchTestClock clock;
    auto& mainQueue = DispatchQueue::main();
    mainQueue.drain();
    int timeouts = 0;
    auto timeout = SXMIDITimeout::make(1.6, true, {}, [&] { ++timeouts; });
    for (int i = 0; i < 5; ++i) {  // restarted every second: never runs out meanwhile
        timeout->succeed();
        timeout->perform({});
        mainQueue.drain();
        clock.advance(1.0);
        mainQueue.drain();
    }
    EXPECT_EQ(timeouts, 0);
    clock.advance(0.5);  // 1.5 s after the last restart
    mainQueue.drain();
    EXPECT_EQ(timeouts, 0);
    clock.advance(0.2);
    mainQueue.drain();
    EXPECT_EQ(timeouts, 1);
    clock.advance(10);
    mainQueue.drain();
    EXPECT_EQ(timeouts, 1);
}

TEST(SXMIDITimeout, WorkRunsAtOnceAndCallbacksWhereAsked) {
    DispatchTestClock clock;
    auto& mainQueue = DispatchQueue::main();
    mainQueue.drain();
    for (bool onMainThread : {true, false}) {
        int successes = 0;
        auto timeout = SXMIDITimeout::make(1.6, onMainThread, [&] { ++successes; }, {});
        bool ran = false;
        timeout->perform([&] { ran = true; });
        EXPECT_TRUE(ran);
        timeout->succeed();
        EXPECT_EQ(successes, onMainThread ? 0 : 1);  // on the main queue: only when it is drained
        mainQueue.drain();
        EXPECT_EQ(successes, 1);
    }
}

TEST(SXMIDITimeout, PendingTimerKeepsItAlive) {
    DispatchTestClock clock;
    auto& mainQueue = DispatchQueue::main();
    mainQueue.drain();
    int timeouts = 0;
    std::weak_ptr<SXMIDITimeout> weak;
    {
        auto timeout = SXMIDITimeout::make(1.6, true, {}, [&] { ++timeouts; });
        weak = timeout;
        timeout->perform({});
    }
    mainQueue.drain();
    EXPECT_FALSE(weak.expired());
    clock.advance(1.6);
    mainQueue.drain();
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(weak.expired());
}
