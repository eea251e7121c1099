/*
 * Finds, checks and moves the keyboard focus among the windows of a host program. Requests that
 * name such a window run through withoutXErrors, which swaps in a process-wide error handler for
 * the length of the call and tells whether an error came. The trap lives in variables shared by
 * the whole process, so trapped calls must not nest or overlap.
 */
#include "X11HostWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace {
XErrorHandler handlerOutsideTrap = nullptr;
Display* trappedDisplay = nullptr;
bool trappedError = false;

int trapOrPass(Display* from, XErrorEvent* error) {
    if (from != trappedDisplay) return handlerOutsideTrap ? handlerOutsideTrap(from, error) : 0;
    trappedError = true;
    return 0;
}

// The window's parent; None at the root or when the window is gone.
Window parentOf(Display* display, Window window) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    return parent == root ? None : parent;
}
}  // namespace

X11HostWindows::X11HostWindows(Display* display) : display_(display) {}

bool X11HostWindows::withoutXErrors(const std::function<void()>& requests) const {
    // X errors arrive late, so this sync lets those of earlier requests reach the handler already
    // in place instead of counting against this call.
    XSync(display_, False);
    trappedDisplay = display_;
    trappedError = false;
    handlerOutsideTrap = XSetErrorHandler(trapOrPass);
    requests();
    // Waits for the server's answers to everything in requests; an error arriving after the
    // restore below would go to the outer handler and the result would still be true.
    XSync(display_, False);
    XSetErrorHandler(handlerOutsideTrap);
    trappedDisplay = nullptr;
    return !trappedError;
}

Window X11HostWindows::focus() const {
    // The server may answer None or PointerRoot, which are not windows; topLevelOf turns either
    // into None through its trapped query.
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    return focus;
}

bool X11HostWindows::giveFocus(Window window, int revertTo) const {
    return withoutXErrors([&] { XSetInputFocus(display_, window, revertTo, CurrentTime); });
}

Window X11HostWindows::topLevelOf(Window window) const {
    const Atom wmState = XInternAtom(display_, "WM_STATE", True);  // None while no window manager made it
    Window top = None;
    withoutXErrors([&] {
        for (Window current = window;;) {
            Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return;
            if (children) XFree(children);
            if (current == root) return;
            // Noted before climbing, so a window that vanishes midway leaves the last one reached.
            // With root > frame > client > window, the walk stops at client if it carries
            // WM_STATE, else at frame.
            top = current;
            if (parent == root) return;
            if (wmState != None) {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                // A length of 0 fetches no data: a type other than None already shows that the
                // property exists.
                XGetWindowProperty(display_, current, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                   &items, &after, &data);
                if (data) XFree(data);
                if (type != None) return;
            }
            current = parent;
        }
    });
    return top;
}

bool X11HostWindows::isInside(Window window, Window ancestor) const {
    bool inside = false;
    withoutXErrors([&] {
        // Starts at the parent, so a window is not inside itself; parentOf gives None at the root,
        // so the root never counts as an ancestor.
        for (Window current = parentOf(display_, window); current != None && !inside;
             current = parentOf(display_, current))
            inside = current == ancestor;
    });
    return inside;
}

bool X11HostWindows::takesFocusInside(Window top) const {
    const Atom takeFocus = XInternAtom(display_, "WM_TAKE_FOCUS", False);
    bool takesPart = false;
    withoutXErrors([&] {
        Atom* protocols = nullptr;
        int count = 0;
        if (!XGetWMProtocols(display_, top, &protocols, &count)) return;
        takesPart = std::find(protocols, protocols + count, takeFocus) != protocols + count;
        XFree(protocols);
    });
    return takesPart;
}

void X11HostWindows::askToTakeFocus(Window top) const {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = top;
    message.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(display_, "WM_TAKE_FOCUS", False));
    message.xclient.data.l[1] = CurrentTime;
    // To the client that made the window.
    withoutXErrors([&] { XSendEvent(display_, top, False, NoEventMask, &message); });
}
