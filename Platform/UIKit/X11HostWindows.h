#pragma once

#include <X11/Xlib.h>

#include <functional>

// What a window inside a host's window asks of the host's windows about the keyboard focus, on its own connection.
// The host's windows come and go as it pleases (a window closed, or hidden, meanwhile): a request about one that is
// gone or cannot have the focus fails harmlessly and says so, rather than ending the process.
class X11HostWindows {
public:
    explicit X11HostWindows(Display* display);

    Window focus() const;
    // Gives `window` the focus; false when it is gone or not viewable.
    bool giveFocus(Window window, int revertTo) const;
    // The top-level window that is or holds `window`: the nearest that the window manager knows as a client (it
    // carries WM_STATE), else the highest below the root. None when the window is gone.
    Window topLevelOf(Window window) const;
    // Whether `window` is held by `ancestor`, at any depth (not `ancestor` itself).
    bool isInside(Window window, Window ancestor) const;
    // Whether the top-level window puts the keys in a window of its own inside when it is given the focus, as a
    // toolkit's window does (it takes part in WM_TAKE_FOCUS): the focus on that top-level itself sends the keys to
    // whatever window the pointer is over.
    bool takesFocusInside(Window top) const;
    // Asks such a top-level window to put the keys where it takes them, as a window manager asks: its program does
    // so in its next turn.
    void askToTakeFocus(Window top) const;

private:
    // Runs X requests whose failure is expected: their errors are caught rather than ending the process. Whether
    // none came. Other connections' errors (a host's own) go to the handler that was in place.
    bool withoutXErrors(const std::function<void()>& requests) const;

    Display* display_;
};
