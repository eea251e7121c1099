/*
 * Counts taps over successive touches while the state stays possible. A touch going down is
 * checked against the first tap, its movement against where it went down, and its lift adds to the
 * count. The lift then either recognises the gesture or starts a timer that the next touch must
 * beat.
 */
#include "UITapGestureRecognizer.h"

#include <cmath>

#include "DispatchQueue.h"
#include "UITouch.h"

namespace {
double distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

UITapGestureRecognizer::~UITapGestureRecognizer() { cancelTimeout(); }

void UITapGestureRecognizer::cancelTimeout() {
    if (timeout_) timeout_->cancel();
    timeout_ = nullptr;
}

// The tap count is left as it is; reset() clears it.
void UITapGestureRecognizer::fail() {
    cancelTimeout();
    setState(UIGestureRecognizerState::failed);
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent&) {
    if (state() != UIGestureRecognizerState::possible || touches.empty()) return;
    const CGPoint p = (*touches.begin())->location(nullptr);
    cancelTimeout();
    // Later taps are measured from the first, not from the one before: with taps at x 0, 30 and
    // 60, the third is 60 away and fails, over the limit of 40.
    if (taps_ == 0) firstAt_ = p;
    else if (distance(p, firstAt_) > maximumTapDistance) return fail();
    downAt_ = p;
    setLocationInWindow(p);
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent&) {
    if (state() != UIGestureRecognizerState::possible) return;
    for (const auto& t : touches)
        if (distance(t->location(nullptr), downAt_) > allowableMovement) return fail();
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent&) {
    if (state() != UIGestureRecognizerState::possible || touches.empty()) return;
    setLocationInWindow((*touches.begin())->location(nullptr));
    if (++taps_ >= tapsRequired_) {
        setState(UIGestureRecognizerState::recognized);
        return;
    }
    // Wait for the next tap; too late and the taps so far were no gesture.
    auto weak = std::weak_ptr<UIGestureRecognizer>(shared_from_this());
    // The weak pointer lets the recognizer be destroyed while the timer is pending.
    timeout_ = DispatchWorkItem::make([weak] {
        if (auto self = std::static_pointer_cast<UITapGestureRecognizer>(weak.lock())) {
            // Cleared first so that fail() doesn't cancel the item that is now running.
            self->timeout_ = nullptr;
            self->fail();
            self->reset();
        }
    });
    DispatchQueue::main().asyncAfter(DispatchTime::now() + maximumTapGap, timeout_);
}

void UITapGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    cancelTimeout();
    taps_ = 0;
}
