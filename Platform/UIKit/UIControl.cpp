/*
 * Turns the raw touches of one finger into highlighting, tracking callbacks and target actions.
 * touchesBegan adopts a touch in touch_, and the later touch methods ignore sets that do not
 * contain it, until an end or cancel releases it. The tracking hooks run before the matching
 * actions are sent. Overrides and actions can run arbitrary code, so the touch methods hold a
 * reference to the control, which must therefore be owned by a shared_ptr.
 */
#include "UIControl.h"

#include "UITouch.h"

UIControl::UIControl(const CGRect& frame) : UIView(frame) {}

void UIControl::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    setNeedsDisplay();
}

void UIControl::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    setNeedsDisplay();
}

void UIControl::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    setNeedsDisplay();
}

UIControlState UIControl::state() const {
    // The flags combine: disabled and selected together give 2 | 4 = 6, and normal is the absence
    // of all three.
    unsigned s = 0;
    if (highlighted_) s |= unsigned(UIControlState::highlighted);
    if (!enabled_) s |= unsigned(UIControlState::disabled);
    if (selected_) s |= unsigned(UIControlState::selected);
    return UIControlState(s);
}

void UIControl::addTarget(Action action, UIControlEvents events) {
    if (action) targets_.emplace_back(events, std::move(action));
}

bool UIControl::hasTargets(UIControlEvents events) const {
    // One shared event bit is enough to match.
    for (const auto& [e, a] : targets_)
        if (contains(e, events)) return true;
    return false;
}

void UIControl::sendActions(UIControlEvents events, UIEvent* event) {
    auto keep = shared_from_this();
    // Iterating over a copy keeps the loop valid; a target added or removed by an action takes
    // effect from the next send.
    const auto targets = targets_;  // actions may add or remove targets
    for (const auto& [e, action] : targets)
        if (contains(e, events)) action(*this, event);
}

bool UIControl::beginTracking(const UITouch&, UIEvent*) { return true; }
bool UIControl::continueTracking(const UITouch&, UIEvent*) { return true; }
void UIControl::endTracking(const UITouch*, UIEvent*) {}
void UIControl::cancelTracking(UIEvent*) {}

std::shared_ptr<UIView> UIControl::hitTest(CGPoint point, UIEvent* event) {
    if (!enabled_) return nullptr;
    return UIView::hitTest(point, event);
}

bool UIControl::isInside(const UITouch& touch) const {
    // A negative inset enlarges the area: a control of 100 by 40 at origin (0, 0) accepts x from
    // -70 to 170 and y from -70 to 110.
    return bounds().insetBy(-touchSlop, -touchSlop).contains(touch.location(this));
}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (touch_ || touches.empty() || !enabled_) return;
    auto keep = shared_from_this();
    touch_ = *touches.begin();
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    // A false result stops the continueTracking calls but not the tracking itself: highlighting
    // and actions go on.
    continueTracking_ = beginTracking(*touch_, event);
    sendActions(touch_->tapCount() > 1 ? UIControlEvents::touchDown | UIControlEvents::touchDownRepeat
                                       : UIControlEvents::touchDown, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!touch_ || !touches.contains(touch_)) return;
    auto keep = shared_from_this();
    const bool wasInside = touchInside_;
    touchInside_ = isInside(*touch_);
    setHighlighted(touchInside_);
    if (continueTracking_) continueTracking_ = continueTracking(*touch_, event);
    UIControlEvents events = touchInside_ ? UIControlEvents::touchDragInside : UIControlEvents::touchDragOutside;
    // Crossing the edge adds enter or exit to the same send, so an action registered for both
    // touchDragOutside and touchDragExit runs once.
    if (wasInside != touchInside_)
        events = events | (touchInside_ ? UIControlEvents::touchDragEnter : UIControlEvents::touchDragExit);
    sendActions(events, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (!touch_ || !touches.contains(touch_)) return;
    auto keep = shared_from_this();
    // Moving the touch out frees the control for a new one before any callback runs, while the
    // local keeps this touch alive for endTracking.
    auto touch = std::move(touch_);
    touchInside_ = isInside(*touch);
    tracking_ = false;
    setHighlighted(false);
    endTracking(touch.get(), event);
    sendActions(touchInside_ ? UIControlEvents::touchUpInside | UIControlEvents::primaryActionTriggered
                             : UIControlEvents::touchUpOutside, event);
    // Cleared after the send, so actions can still read isTouchInside().
    touchInside_ = false;
}

void UIControl::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (!touch_ || !touches.contains(touch_)) return;
    auto keep = shared_from_this();
    touch_.reset();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    cancelTracking(event);
    sendActions(UIControlEvents::touchCancel, event);
}
