/*
 * Takes the application state through a run of changes and compares the notifications each one
 * posts. Every step starts from the state the step before left, and the first expects silence, so
 * the state has to be active when the test begins; it is active again at the end.
 */
#include "NotificationCenter.h"
#include "UIApplicationState.h"

#include <gtest/gtest.h>

TEST(UIApplicationState, ChangesPostThePlatformNotificationsInOrder) {
    std::vector<std::string> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        "", nullptr, [&](const Notification& n) {
            if (n.name.starts_with("UIApplication")) posted.push_back(n.name);
        });
    using State = UIApplicationState;
    struct Step {
        State to;
        std::vector<std::string> expected;
    };
    const Step steps[] = {
        {State::active, {}},
        {State::inactive, {UIApplicationWillResignActiveNotification}},
        {State::background, {UIApplicationDidEnterBackgroundNotification}},
        {State::active, {UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}},
        {State::background, {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification}},
        {State::inactive, {UIApplicationWillEnterForegroundNotification}},
        {State::active, {UIApplicationDidBecomeActiveNotification}},
    };
    for (const auto& step : steps) {
        posted.clear();
        UIApplicationStateProvider::setApplicationState(step.to);
        EXPECT_EQ(UIApplicationStateProvider::applicationState(), step.to);
        EXPECT_EQ(posted, step.expected);
    }
    // The observer refers to the local vector posted, so it has to be removed before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}
