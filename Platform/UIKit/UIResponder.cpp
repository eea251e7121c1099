/*
 * Passes unhandled touches and scrolling along the responder chain and keeps track of the single
 * first responder. current_ is a plain pointer shared by all responders, so the destructor must
 * clear it.
 */
#include "UIResponder.h"

UIResponder::~UIResponder() {
    if (current_ == this) current_ = nullptr;
}

void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

bool UIResponder::scrollWheel(CGFloat deltaX, CGFloat deltaY) {
    auto next = nextResponder();
    return next && next->scrollWheel(deltaX, deltaY);
}

bool UIResponder::becomeFirstResponder() {
    if (current_ == this) return true;
    if (!canBecomeFirstResponder()) return false;
    // The old responder gives up its place before the new one takes it; if it refuses, nothing
    // changes.
    if (current_ && !current_->resignFirstResponder()) return false;
    current_ = this;
    // current_ is already set, so the hook sees itself as first responder.
    didBecomeFirstResponder();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (current_ != this) return true;
    if (!canResignFirstResponder()) return false;
    current_ = nullptr;
    didResignFirstResponder();
    return true;
}

void UIResponder::forceResign() {
    // Skips canResignFirstResponder but still calls the hook.
    if (current_ != this) return;
    current_ = nullptr;
    didResignFirstResponder();
}
