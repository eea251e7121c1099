#pragma once

// Moves the application between active, inactive and background as its window is shown and hidden, posting the
// platform's notifications on the default centre (no sender, no user info). Kept apart from UIApplication so the
// state can move into the shared application-state provider.
class UIApplicationLifecycle {
public:
    enum class State { active, inactive, background };

    static State state();
    // Tests and hosts set it directly; each step posts its notification.
    static void setState(State state);
    // Hidden or minimised: resign active, enter background. Shown again: enter foreground, become active.
    static void windowVisibilityChanged(bool visible);
};
