#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "CGGeometry.h"
#include "UIResponder.h"

class UIView;

enum class UIGestureRecognizerState { possible, began, changed, ended, cancelled, failed, recognized = ended };

// Watches the touches of its view (and the view's subviews) beside the views themselves. When it recognises its
// gesture it calls its actions; with cancelsTouchesInView the view then gets touchesCancelled for the touches
// instead of their end.
class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;

    explicit UIGestureRecognizer(Action action = nullptr);
    virtual ~UIGestureRecognizer();

    void addTarget(Action action);
    UIGestureRecognizerState state() const { return state_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    // Where the gesture is: the centroid of its touches (for a tap, where it ended), in `view`'s coordinates.
    CGPoint location(const UIView* view) const;

    // Touches of the recognizer's view, from the window.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent& event);
    // Back to possible, once every touch it saw is over and it has recognised or failed.
    virtual void reset();

    bool isFinished() const {
        return state_ == UIGestureRecognizerState::ended || state_ == UIGestureRecognizerState::cancelled ||
               state_ == UIGestureRecognizerState::failed;
    }

    // Set by UIView::addGestureRecognizer.
    void attach(std::weak_ptr<UIView> view) { view_ = std::move(view); }

protected:
    // Recognised, began and changed states call the actions.
    void setState(UIGestureRecognizerState state);
    void setLocationInWindow(CGPoint p) { locationInWindow_ = p; }

private:
    std::vector<Action> actions_;
    std::weak_ptr<UIView> view_;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    CGPoint locationInWindow_;
};
