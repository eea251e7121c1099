/*
 * Keeps a touch's current and previous window points, and reads them as coordinates of the view
 * tree's root when a view asks for its own.
 */
#include "UITouch.h"

#include "UIView.h"
#include "UIWindow.h"

UITouch::UITouch(std::weak_ptr<UIWindow> window, CGPoint locationInWindow, double timestamp)
    : window_(std::move(window)), location_(locationInWindow), previous_(locationInWindow), timestamp_(timestamp) {}

static CGPoint fromWindow(CGPoint p, const UIView* view) { return view ? view->convertFrom(p, nullptr) : p; }

CGPoint UITouch::location(const UIView* view) const { return fromWindow(location_, view); }

CGPoint UITouch::previousLocation(const UIView* view) const { return fromWindow(previous_, view); }

void UITouch::update(UITouchPhase phase, CGPoint locationInWindow, double timestamp) {
    // Must run before location_ is overwritten, or both points would be the same.
    previous_ = location_;
    location_ = locationInWindow;
    phase_ = phase;
    timestamp_ = timestamp;
}
