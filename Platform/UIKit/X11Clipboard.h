#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class X11ClipboardHolder;

// The desktop's clipboard (the X CLIPBOARD selection) as one window sees it. Copying takes the clipboard with its
// text, which the process's clipboard holder then gives to any program that asks, on its own connection and
// thread. Pasting asks the clipboard's holder for its text, which arrives later as an event on the window's
// connection: `pasted` runs then (at once when the process holds the clipboard itself), and not at all when there
// is no text to be had.
//
// The window's host passes every event through handle().
class X11Clipboard {
public:
    using Pasted = std::function<void(const std::string& text)>;

    X11Clipboard(Display* display, Window window);
    ~X11Clipboard();

    // `time`: the key press's, as the protocol asks.
    void own(std::string text, Time time);
    void request(Time time, Pasted pasted);
    // Takes the event when it is the text asked for arriving.
    bool handle(const XEvent& event);

private:
    void arrived(const XSelectionEvent& notice);
    void ask(Atom target);

    Display* display_;
    Window window_;
    std::shared_ptr<X11ClipboardHolder> holder_;
    Atom clipboard_, utf8_, property_;
    Pasted pasted_;
    Atom asked_ = None;
    Time askedAt_ = CurrentTime;
};

// Latin-1 bytes as UTF-8.
std::string utf8FromLatin1(const char* text, std::size_t length);
