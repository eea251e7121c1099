/*
 * Checks which observers a posted notification reaches, in what order, and that removal is final.
 * Observers are removed either by the token they were given or by the pointer they registered
 * under, and removal has to hold both from inside a call and against a thread that is posting.
 */
#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(NotificationCenter, DeliversByNameAndSenderInOrder) {
    NotificationCenter center;
    int sender = 0, other = 0;
    std::vector<std::string> calls;
    auto any = center.addObserver("ping", nullptr, [&](const Notification&) { calls.push_back("any"); });
    auto mine = center.addObserver("ping", &sender, [&](const Notification& n) {
        calls.push_back("mine:" + std::to_string(*n.value<int>("count")));
    });
    // An empty name matches every name and a null sender every sender. This form is registered
    // under a pointer, which is what removes it below.
    center.addObserver(&calls, "", nullptr, [&](const Notification& n) { calls.push_back("all:" + n.name); });

    center.post("ping", &sender, {{"count", 3}});
    center.post("ping", &other, {{"count", 4}});
    center.post("pong");

    // The second ping comes from another sender and skips "mine"; the pong reaches only the
    // observer without a name.
    EXPECT_EQ(calls, (std::vector<std::string>{"any", "mine:3", "all:ping", "any", "all:ping", "all:pong"}));
    center.removeObserver(&calls);
    center.removeObserver(any);
    center.removeObserver(mine);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverMayRemoveItselfDuringItsCall) {
    NotificationCenter center;
    int calls = 0;
    // Declared before the observer so that the lambda can refer to it; it is assigned by the time
    // the first post runs.
    NotificationCenter::ObserverToken token;
    token = center.addObserver("once", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(token);
    });
    center.post("once");
    center.post("once");
    EXPECT_EQ(calls, 1);
}

// A removal that returned while another thread posts must never be followed by a call.
TEST(NotificationCenter, RemovedObserverIsNeverCalledWhileAnotherThreadPosts) {
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) center.post("tick");
    });
    for (int round = 0; round < 2000; ++round) {
        std::atomic<bool> removed{false};
        std::atomic<int> lateCalls{0};
        auto token = center.addObserver("tick", nullptr, [&](const Notification&) {
            if (removed) ++lateCalls;
        });
        std::this_thread::yield();
        center.removeObserver(token);
        // Set only once removal has returned, so a call that overlaps the removal is not counted
        // as late.
        removed = true;
        std::this_thread::yield();
        EXPECT_EQ(lateCalls.load(), 0);
    }
    // Must come before the join, since the poster loops until it sees this.
    stop = true;
    poster.join();
}
