/*
 * Base behaviour for gesture recognizers: began, moved and ended touches do nothing here, so a
 * subclass overrides them and moves the gesture on through setState, which runs the actions. reset
 * goes back to possible without running them.
 */
#include "UIGestureRecognizer.h"

#include "UITouch.h"
#include "UIView.h"

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void UIGestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    if (!e) reset();
}

CGPoint UIGestureRecognizer::location(const UIView* view) const {
    return view ? view->convertFrom(locationInWindow_, nullptr) : locationInWindow_;
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, UIEvent&) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, UIEvent&) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent&) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent&) {
    // Actions that saw the gesture begin hear that it was cancelled; one still possible fails
    // without a call, and a finished one keeps its state.
    if (state_ == UIGestureRecognizerState::began || state_ == UIGestureRecognizerState::changed)
        setState(UIGestureRecognizerState::cancelled);
    else if (!isFinished())
        setState(UIGestureRecognizerState::failed);
}

void UIGestureRecognizer::reset() { state_ = UIGestureRecognizerState::possible; }

void UIGestureRecognizer::setState(UIGestureRecognizerState state) {
    state_ = state;
    if (state == UIGestureRecognizerState::ended || state == UIGestureRecognizerState::began ||
        state == UIGestureRecognizerState::changed || state == UIGestureRecognizerState::cancelled) {
        // An action may drop the last other owner. shared_from_this needs the recognizer to be
        // held by a shared_ptr.
        auto keep = shared_from_this();
        // Iterates over a copy, so an action can call addTarget without invalidating the loop.
        for (auto actions = actions_; auto& action : actions) action(*this);
    }
}
