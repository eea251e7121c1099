#pragma once

// Whether the application is in front and taking events. Nothing on this system moves an application
// between these states by itself: the app shell (and tests) set it, and each change posts the
// platform's notifications on the default notification centre, with no sender and no user info.
enum class UIApplicationState { active, inactive, background };

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

// The process's application state; it starts active.
class UIApplicationStateProvider {
public:
    static UIApplicationState applicationState();
    // Changing the state posts, in order: will-resign-active when leaving active; did-enter-background when
    // entering background; will-enter-foreground when leaving background; did-become-active when entering
    // active. Setting the current state again posts nothing.
    static void setApplicationState(UIApplicationState state);
};
