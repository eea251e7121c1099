/*
 * Keeps one state for the process and posts notifications when it changes. It is separate from the
 * state UIApplicationStateProvider holds: setting one does not move the other.
 */
#include "UIApplicationLifecycle.h"

#include "NotificationCenter.h"
#include "UIApplication.h"

namespace {
UIApplicationLifecycle::State current = UIApplicationLifecycle::State::active;
}

UIApplicationLifecycle::State UIApplicationLifecycle::state() { return current; }

void UIApplicationLifecycle::setState(State state) {
    if (state == current) return;
    auto& center = NotificationCenter::defaultCenter();
    const State old = current;
    // Stored before posting, so an observer that asks state() gets the new one.
    current = state;
    if (old == State::active) center.post(UIApplication::willResignActiveNotification);
    if (state == State::background) center.post(UIApplication::didEnterBackgroundNotification);
    if (old == State::background) center.post(UIApplication::willEnterForegroundNotification);
    if (state == State::active) center.post(UIApplication::didBecomeActiveNotification);
}

void UIApplicationLifecycle::windowVisibilityChanged(bool visible) {
    setState(visible ? State::active : State::background);
}
