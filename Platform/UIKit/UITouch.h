#pragma once

#include <memory>

#include "CGGeometry.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UITouchPhase { began, moved, stationary, ended, cancelled };

// One finger (or the mouse) on the screen, from touch-down to lift. Locations are kept in window coordinates and
// converted on request. The window fills in the view the touch began in and its phase as it moves.
class UITouch {
public:
    UITouch(std::weak_ptr<UIWindow> window, CGPoint locationInWindow, double timestamp);

    // The location in `view`'s coordinates (the window's when nullptr).
    CGPoint location(const UIView* view) const;
    CGPoint previousLocation(const UIView* view) const;
    UITouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    // Taps in quick succession at about the same place: 1 for a first tap, 2 for a double tap.
    int tapCount() const { return tapCount_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }

    // Moved by the window as events arrive.
    void update(UITouchPhase phase, CGPoint locationInWindow, double timestamp);
    void setView(const std::shared_ptr<UIView>& view) { view_ = view; }
    void setTapCount(int count) { tapCount_ = count; }

private:
    std::weak_ptr<UIWindow> window_;
    std::weak_ptr<UIView> view_;
    CGPoint location_;
    CGPoint previous_;
    UITouchPhase phase_ = UITouchPhase::began;
    double timestamp_;
    int tapCount_ = 1;
};
