#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The desktop's clipboard (the X CLIPBOARD selection) as one window sees it. Copying takes the clipboard with its
// text, which is then given to any program that asks: as UTF-8, or as Latin-1 to one that asks for plain STRING.
// Pasting asks the clipboard's holder for its text, which arrives later as an event: `pasted` runs then (at once
// when this window holds the clipboard itself), and not at all when there is no text to be had.
//
// The window's host passes every event through handle(): holders and askers answer each other by events only, so
// two windows of one process (two plug-in interfaces in one host) can copy and paste between them.
class X11Clipboard {
public:
    using Pasted = std::function<void(const std::string& text)>;

    X11Clipboard(Display* display, Window window);

    // `time`: the key press's, as the protocol asks.
    void own(std::string text, Time time);
    void request(Time time, Pasted pasted);
    // Whether this window holds the clipboard.
    bool owns() const;
    // Takes the event when it is about the clipboard: a program asking for the text, the text asked for arriving,
    // or the clipboard taken by another program.
    bool handle(const XEvent& event);

private:
    void answer(const XSelectionRequestEvent& request);
    void arrived(const XSelectionEvent& notice);
    void ask(Atom target);

    Display* display_;
    Window window_;
    Atom clipboard_, targets_, utf8_, property_;
    std::optional<std::string> text_;
    Pasted pasted_;
    Atom asked_ = None;
    Time askedAt_ = CurrentTime;
};

// Latin-1 bytes as UTF-8.
std::string utf8FromLatin1(const char* text, std::size_t length);
