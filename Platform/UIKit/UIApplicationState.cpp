/*
 * Holds the process's state in an atomic and posts the notifications a change calls for, after the
 * new state is stored.
 */
#include "UIApplicationState.h"

#include "NotificationCenter.h"

#include <atomic>
#include <vector>

namespace {
std::atomic<UIApplicationState> current{UIApplicationState::active};
}

UIApplicationState UIApplicationStateProvider::applicationState() { return current.load(); }

void UIApplicationStateProvider::setApplicationState(UIApplicationState state) {
    // Swapped in one step: of two threads setting the same new state, only one sees a change and
    // posts.
    const UIApplicationState previous = current.exchange(state);
    if (previous == state) return;
    std::vector<const char*> posts;
    // From inactive to background, for example, only did-enter-background is posted.
    if (previous == UIApplicationState::active) posts.push_back(UIApplicationWillResignActiveNotification);
    if (state == UIApplicationState::background) posts.push_back(UIApplicationDidEnterBackgroundNotification);
    if (previous == UIApplicationState::background) posts.push_back(UIApplicationWillEnterForegroundNotification);
    if (state == UIApplicationState::active) posts.push_back(UIApplicationDidBecomeActiveNotification);
    for (const char* name : posts) NotificationCenter::defaultCenter().post(name);
}
