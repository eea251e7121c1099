#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Holds the desktop's clipboard (the X CLIPBOARD selection) for every window of the process on one display, on an
// X connection and a thread of its own that answer the programs asking for the text: as UTF-8, as Latin-1 to one
// that asks for plain STRING, and the list of both to one that asks which forms there are (TARGETS).
//
// The windows only get turns when their host gives them (a plug-in's interface in its host's idle call): a host
// whose main thread waits for the clipboard's answer would wait until it gave up. Answering on a thread of our own,
// the answer comes whatever the windows' thread is doing.
//
// One holder per display, shared by the windows on it; its thread and connection end with the last of them (with
// the clipboard, which programs then no longer get from us). The connection is XCB's: its errors (an asker's window
// gone before the answer) come back to it alone, never to the process-wide handler of a host's Xlib.
class X11ClipboardHolder {
public:
    // The holder for the display `name` names ("" for $DISPLAY), made when no window holds one.
    static std::shared_ptr<X11ClipboardHolder> forDisplay(const std::string& name);
    ~X11ClipboardHolder();
    X11ClipboardHolder(const X11ClipboardHolder&) = delete;
    X11ClipboardHolder& operator=(const X11ClipboardHolder&) = delete;

    // Takes the clipboard with `text`; `time`: the key press's, as the protocol asks. Whether it holds it (not when
    // another program took it at a later time, or there is no connection).
    bool own(std::string text, uint32_t time);
    // The text it holds; none once another program took the clipboard.
    std::optional<std::string> text() const;
    // The window that holds the clipboard when it is ours, as other connections see the selection's owner.
    uint32_t window() const { return window_; }

private:
    explicit X11ClipboardHolder(const std::string& name);
    void serve();
    void handle(const xcb_generic_event_t& event);
    void answer(const xcb_selection_request_event_t& request);
    // The clipboard went to another program, unless it came back meanwhile.
    void cleared();
    xcb_window_t owner();
    xcb_atom_t atom(const char* name);
    // Lets the thread look at the connection: replies waited for on another thread may have read events for it.
    void wake();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, utf8_ = XCB_NONE;
    std::size_t largestProperty_ = 0;  // bytes of text one request can carry
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Held across taking the clipboard and across checking whether it is lost, so that neither undoes the other.
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
};
