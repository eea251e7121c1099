#include "X11FocusLoan.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Runs X requests of `display` whose failure is expected and harmless (a window gone meanwhile, one not viewable
// yet): their errors are caught here rather than ending the process. Whether none came. Other connections' errors
// (a host's own) go to the handler that was in place.
XErrorHandler handlerOutsideTrap = nullptr;
Display* trappedDisplay = nullptr;
bool trappedError = false;
bool withoutXErrors(Display* display, const std::function<void()>& requests) {
    XSync(display, False);
    trappedDisplay = display;
    trappedError = false;
    handlerOutsideTrap = XSetErrorHandler([](Display* from, XErrorEvent* error) {
        if (from != trappedDisplay) return handlerOutsideTrap ? handlerOutsideTrap(from, error) : 0;
        trappedError = true;
        return 0;
    });
    requests();
    XSync(display, False);
    XSetErrorHandler(handlerOutsideTrap);
    trappedDisplay = nullptr;
    return !trappedError;
}

struct Lender {
    Window window;
    int revertTo;
};

struct Loan {
    std::string server;  // window ids are the server's
    Window window;
    // None: the host's top-level window, as the window that had it is gone.
    std::optional<Lender> lender;
};

std::mutex loansMutex;
std::map<const X11FocusLoan*, Loan>& loans() {
    static std::map<const X11FocusLoan*, Loan> map;
    return map;
}

// The loan ends: the others that borrowed from its window borrowed, in truth, from where it had the focus. Where
// that one had it from.
std::optional<Lender> endLoan(const X11FocusLoan* ending) {
    std::lock_guard lock(loansMutex);
    auto& all = loans();
    auto it = all.find(ending);
    if (it == all.end()) return std::nullopt;
    const Loan loan = it->second;
    all.erase(it);
    for (auto& [_, other] : all) {
        if (other.server != loan.server || !other.lender || other.lender->window != loan.window) continue;
        other.lender = loan.lender;
        // Each took it from the other in turn: where it was first is forgotten.
        if (other.lender && other.lender->window == other.window) other.lender.reset();
    }
    return loan.lender;
}

// The host's top-level window holding `window`: the one the window manager knows as a client (it carries
// WM_STATE), else the highest below the root. None when the window is a top-level one itself, or is gone.
Window hostWindowOf(Display* display, Window window) {
    const Atom wmState = XInternAtom(display, "WM_STATE", True);  // None while no window manager made it
    Window top = None;
    withoutXErrors(display, [&] {
        for (Window current = window;;) {
            Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, current, &root, &parent, &children, &count)) return;
            if (children) XFree(children);
            if (parent == None || parent == root) return;
            current = top = parent;
            if (wmState == None) continue;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, current, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                               &after, &data);
            if (data) XFree(data);
            if (type != None) return;
        }
    });
    return top;
}

// Asks the host's top-level window to put the keys where it takes them, as a window manager does when it gives
// such a window the focus: a toolkit's window takes them in a window of its own inside. Keys given to the top-level
// itself go to the window under the pointer, which may be ours, no longer editing, and drop them. Only a window
// that takes part in that protocol is asked.
void askToTakeFocus(Display* display, Window top) {
    const Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    bool takesPart = false;
    withoutXErrors(display, [&] {
        Atom* protocols = nullptr;
        int count = 0;
        if (!XGetWMProtocols(display, top, &protocols, &count)) return;
        takesPart = std::find(protocols, protocols + count, takeFocus) != protocols + count;
        XFree(protocols);
    });
    if (!takesPart) return;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = top;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(takeFocus);
    message.xclient.data.l[1] = CurrentTime;
    // To the client that made the window.
    withoutXErrors(display, [&] { XSendEvent(display, top, False, NoEventMask, &message); });
}

}  // namespace

X11FocusLoan::X11FocusLoan(Display* display, Window window) : display_(display), window_(window) {}

// The window's connection may be closed by now: the loan ends among the others without asking the server.
X11FocusLoan::~X11FocusLoan() { endLoan(this); }

bool X11FocusLoan::isHeld() const {
    std::lock_guard lock(loansMutex);
    return loans().count(this) != 0;
}

bool X11FocusLoan::take() {
    Window focus = None;
    int revertTo = RevertToParent;
    XGetInputFocus(display_, &focus, &revertTo);
    if (focus == window_) return isHeld();
    // Not viewable yet (a host's window still unmapped): the caller tries again later.
    if (!withoutXErrors(display_, [&] { XSetInputFocus(display_, window_, RevertToParent, CurrentTime); }))
        return isHeld();
    const std::string server = DisplayString(display_);
    std::lock_guard lock(loansMutex);
    auto& all = loans();
    bool fromOurs = false;
    for (const auto& [_, other] : all) fromOurs = fromOurs || (other.server == server && other.window == focus);
    auto it = all.find(this);
    if (it == all.end()) all.emplace(this, Loan{server, window_, Lender{focus, revertTo}});
    else if (!fromOurs) it->second.lender = Lender{focus, revertTo};
    return true;
}

void X11FocusLoan::giveBack() {
    if (!isHeld()) return;
    const auto lender = endLoan(this);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    // Moved on meanwhile (the user went to another window): that is where it stays.
    if (focus != window_) return;
    const auto giveTo = [&](Window window, int revert) {
        return withoutXErrors(display_, [&] { XSetInputFocus(display_, window, revert, CurrentTime); });
    };
    if (!lender || !giveTo(lender->window, lender->revertTo)) {
        // That window is gone: the host has the keys, in the window where it takes them.
        const Window host = hostWindowOf(display_, window_);
        if (host == None || !giveTo(host, RevertToPointerRoot))
            XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
        else
            askToTakeFocus(display_, host);
    }
    XFlush(display_);
}
