#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>

#include "X11HostWindows.h"

// The keyboard focus that a window inside a host's window borrows while one of its texts is edited: inside a
// host's window the focus is the host's (keys would run its shortcuts), so the window takes it while editing and
// gives it back when editing ends, to the host's window that had it.
//
// Every window of the process is known to every other, as several may sit in one host (two instances of a
// plug-in), each lending the keys to the next in whatever order: a window that takes the focus from another of ours
// remembers where that one had it from, so that the chain's end gives the keys to the host, whichever window lent
// them last and whichever closed meanwhile. The host's window that had them may be gone by then (closed, or
// hidden), or may be a top-level window that a window manager had just given the focus to, its program not yet
// having put it in its own window for keys: either way the host's top-level window is given the focus and asked to
// put it where it takes keys, as a window manager asks. For a little while after, the window looks again in its
// turns: keys left where they would be lost (on one of our windows, which no longer edits, or on a host's top-level
// window itself, where they go to whatever window the pointer is over) are handed back again. All of it on the
// windows' thread, without waiting on the host.
class X11FocusLoan {
public:
    X11FocusLoan(Display* display, Window window);
    ~X11FocusLoan();
    X11FocusLoan(const X11FocusLoan&) = delete;
    X11FocusLoan& operator=(const X11FocusLoan&) = delete;

    // Takes the focus from whoever has it (again, when it went elsewhere while held). Whether the loan is held; not
    // when the window cannot have the focus yet (not viewable).
    bool take();
    // Gives the focus back if the window still has it; it stays where it went meanwhile otherwise, unless the keys
    // are lost there.
    void giveBack();
    bool isHeld() const;
    // One turn of the window while the loan is not held: after a give-back, makes sure the keys landed with the
    // host, handing them back again where the window manager or the host left them to be lost.
    void followUp();

    // How long after a give-back the keys are looked after, and how often.
    static constexpr std::chrono::milliseconds followUpTime{2000}, followUpEvery{50};

    // Where the host had the keys: a window (or PointerRoot), and where they go should it close.
    struct HostFocus {
        Window window;
        int revertTo;
    };

private:
    // Gives the keys to `host`, or to the host's top-level window holding this one when that is gone. The window
    // they were given to.
    Window handBack(const std::optional<HostFocus>& host);
    // Whether the keys are on a host's top-level window itself (holding this window, or the window they were given
    // to) that takes them in a window of its own: they go to whatever window the pointer is over.
    bool isOnTopLevelItself(Window focus) const;
    // Whether keys at `focus` are lost: nowhere, or on one of our windows that does not edit.
    bool losesKeys(Window focus) const;
    void askToTakeFocus(Window top);

    Display* display_;
    Window window_;
    X11HostWindows windows_;
    struct FollowingUp {
        std::chrono::steady_clock::time_point until, nextLook;
        std::optional<HostFocus> host;
        // The host's top-level windows holding where the keys were given, and holding this window.
        Window givenToTop, ownTop;
        // The top-level window last asked to take the keys, while they stay on it.
        Window asked = None;
    };
    std::optional<FollowingUp> followingUp_;
};
