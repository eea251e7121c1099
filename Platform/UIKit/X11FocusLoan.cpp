#include "X11FocusLoan.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// Every window of the process that may borrow the keys, whether it holds them now or not.
struct Borrower {
    std::string server;  // window ids are the server's
    Window window;
    bool held = false;
    // Where the host had the keys before the chain of loans that reached this window: kept once the loan ends, for
    // a window that takes them from this one next. None: not known (the focus was nowhere).
    std::optional<X11FocusLoan::HostFocus> host;
};

std::mutex borrowersMutex;
std::map<const X11FocusLoan*, Borrower>& borrowers() {
    static std::map<const X11FocusLoan*, Borrower> map;
    return map;
}

}  // namespace

X11FocusLoan::X11FocusLoan(Display* display, Window window)
    : display_(display), window_(window), windows_(display) {
    std::lock_guard lock(borrowersMutex);
    borrowers()[this] = Borrower{DisplayString(display), window, false, std::nullopt};
}

// The window's connection may be closed by now: the window leaves the others without asking the server.
X11FocusLoan::~X11FocusLoan() {
    std::lock_guard lock(borrowersMutex);
    borrowers().erase(this);
}

bool X11FocusLoan::isHeld() const {
    std::lock_guard lock(borrowersMutex);
    return borrowers().at(this).held;
}

bool X11FocusLoan::take() {
    Window focus = None;
    int revertTo = RevertToParent;
    XGetInputFocus(display_, &focus, &revertTo);
    if (focus == window_) return isHeld();
    // Not viewable yet (a host's window still unmapped): the caller tries again later.
    if (!windows_.giveFocus(window_, RevertToParent)) return isHeld();
    followingUp_.reset();
    std::lock_guard lock(borrowersMutex);
    auto& self = borrowers().at(this);
    const Borrower* lender = nullptr;
    for (const auto& [_, other] : borrowers())
        if (other.server == self.server && other.window == focus) lender = &other;
    // From another of ours: the host had them where that one had them from.
    if (lender) self.host = lender->host;
    else if (focus == None) self.host.reset();
    else self.host = HostFocus{focus, revertTo};
    self.held = true;
    return true;
}

void X11FocusLoan::giveBack() {
    std::optional<HostFocus> host;
    {
        std::lock_guard lock(borrowersMutex);
        auto& self = borrowers().at(this);
        if (!self.held) return;
        self.held = false;
        host = self.host;
    }
    const auto now = std::chrono::steady_clock::now();
    followingUp_ = FollowingUp{now + followUpTime, now, host, None, windows_.topLevelOf(window_)};
    // Moved on meanwhile: where the user or the host put it, it stays; where keys are lost, they go to the host.
    if (windows_.focus() != window_) return followUp();
    const Window givenTo = handBack(host);
    followingUp_->givenToTop = givenTo == PointerRoot ? None : windows_.topLevelOf(givenTo);
    followingUp_->nextLook = now + followUpEvery;
}

Window X11FocusLoan::handBack(const std::optional<HostFocus>& host) {
    Window givenTo = PointerRoot;
    if (host && host->window != PointerRoot && windows_.giveFocus(host->window, host->revertTo)) {
        givenTo = host->window;
    } else if (!host || host->window != PointerRoot) {
        // That window is gone: the host's window holding this one has the keys.
        const Window top = windows_.topLevelOf(window_);
        if (top != None && top != window_ && windows_.giveFocus(top, RevertToPointerRoot)) givenTo = top;
    }
    if (givenTo == PointerRoot) XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    // A toolkit's top-level window (given the keys now, or having had them when the loan began, as a window manager
    // had just focused it) puts them where it takes them, once asked.
    else if (windows_.takesFocusInside(givenTo)) askToTakeFocus(givenTo);
    XFlush(display_);
    return givenTo;
}

bool X11FocusLoan::isOnTopLevelItself(Window focus) const {
    return focus != None && (focus == followingUp_->givenToTop || focus == followingUp_->ownTop) &&
           windows_.takesFocusInside(focus);
}

bool X11FocusLoan::losesKeys(Window focus) const {
    if (focus == None) return true;
    if (focus == PointerRoot) return !followingUp_->host || followingUp_->host->window != PointerRoot;
    std::lock_guard lock(borrowersMutex);
    const std::string server = DisplayString(display_);
    for (const auto& [_, other] : borrowers())
        if (other.server == server && other.window == focus) return !other.held;
    return false;
}

void X11FocusLoan::followUp() {
    if (!followingUp_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= followingUp_->until) return followingUp_.reset();
    if (now < followingUp_->nextLook) return;
    followingUp_->nextLook = now + followUpEvery;
    const Window focus = windows_.focus();
    // Left on the top-level window itself (by the window manager, or before its program had its turn): it is asked
    // again, once for each time they arrive there; a window that keeps them on itself once asked takes them there
    // (as some toolkits' windows do). Where the keys are lost, they are handed back again. Anywhere else, they are
    // where the host or the user put them.
    if (isOnTopLevelItself(focus)) {
        if (focus != followingUp_->asked) askToTakeFocus(focus);
    } else {
        followingUp_->asked = None;
        if (losesKeys(focus)) handBack(followingUp_->host);
    }
    XFlush(display_);
}

void X11FocusLoan::askToTakeFocus(Window top) {
    windows_.askToTakeFocus(top);
    if (followingUp_) followingUp_->asked = top;
}
