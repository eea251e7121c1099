#pragma once

#include <X11/Xlib.h>

// The keyboard focus that a window inside a host's window borrows while one of its texts is edited: inside a
// host's window the focus is the host's (keys would run its shortcuts), so the window takes it while editing and
// gives it back when editing ends, to the window that had it when editing began.
//
// Every loan of the process is known to every other, as several windows may sit in one host (two instances of a
// plug-in): when a window took the focus from another of ours that was editing, and that one's editing ends first,
// the loan passes on to where that one had it from, so that the focus ends with the host, not with a window that
// no longer edits and drops every key. A lender gone meanwhile (a window closed since, of the host's or ours) leaves
// the focus with the host's top-level window that holds this one, asked to put it where it takes keys, as a window
// manager asks. Loans are taken and given back on the windows' thread.
class X11FocusLoan {
public:
    X11FocusLoan(Display* display, Window window);
    ~X11FocusLoan();
    X11FocusLoan(const X11FocusLoan&) = delete;
    X11FocusLoan& operator=(const X11FocusLoan&) = delete;

    // Takes the focus from whoever has it (again, when it went elsewhere while held: a loan taken from one of our
    // windows keeps where that came from). Whether the loan is held; not when the window cannot have the focus
    // yet (not viewable).
    bool take();
    // Gives the focus back if the window still has it; it stays where it went meanwhile otherwise.
    void giveBack();
    bool isHeld() const;

private:
    Display* display_;
    Window window_;
};
