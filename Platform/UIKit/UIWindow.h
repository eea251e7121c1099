#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UITouch.h"
#include "UIView.h"

class UIEvent;
class UIGestureRecognizer;
class UIViewController;

// The root of a view tree on screen: shows its root view controller's view (and what it presents above it),
// and turns touches and key input into calls on views, gesture recognisers and the first responder.
//
// Touches come from the X11 host (the mouse is one touch) or from tests, which can inject several at once.
class UIWindow : public UIView {
public:
    explicit UIWindow(const CGRect& frame = CGRect::zero());
    ~UIWindow() override;

    bool isWindow() const override { return true; }

    std::shared_ptr<UIViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    // Shows the window and makes it the application's key window; the root controller appears.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }
    // Shown or hidden by its host (minimised, unmapped): controllers appear or disappear.
    void setVisible(bool visible);
    // The controller on top: the last one presented (over the root or over any controller inside the window),
    // else the root.
    std::shared_ptr<UIViewController> topViewController() const;

    // MARK: Events
    using TouchPoint = std::pair<std::shared_ptr<UITouch>, CGPoint>;
    // New touches at window points; they go to the views hit there.
    std::vector<std::shared_ptr<UITouch>> beginTouches(const std::vector<CGPoint>& points);
    // Moves, lifts or cancels touches already down, each to its window point.
    void moveTouches(const std::vector<TouchPoint>& touches);
    void endTouches(const std::vector<TouchPoint>& touches);
    void cancelTouches(const std::vector<std::shared_ptr<UITouch>>& touches);
    // One touch: the mouse, or a single finger in a test.
    std::shared_ptr<UITouch> touchDown(CGPoint p) { return beginTouches({p}).front(); }
    void touchMove(const std::shared_ptr<UITouch>& t, CGPoint p) { moveTouches({{t, p}}); }
    void touchUp(const std::shared_ptr<UITouch>& t, CGPoint p) { endTouches({{t, p}}); }
    void tap(CGPoint p) { touchUp(touchDown(p), p); }
    // Touches still down.
    const std::vector<std::shared_ptr<UITouch>>& activeTouches() const { return active_; }

    // A mouse wheel or touchpad scroll at a window point: the view under it scrolls, or the nearest responder
    // above it that does (see UIResponder::scrollWheel). Returns whether something scrolled.
    bool scrollWheelAt(CGPoint point, CGFloat deltaX, CGFloat deltaY);

    // The first responder when it is inside this window (a view of it, or a controller whose view is): key input
    // goes there. None when the first responder is the window itself or belongs to another window, whose keys
    // these are not.
    UIResponder* keyResponder() const;
    // Key input for the first responder: text (a return arrives as "\n"), backspace, Delete, the caret keys and
    // the editing shortcuts.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move) override;
    void selectAll() override;
    std::optional<std::string> copySelection() override;
    std::optional<std::string> cutSelection() override;
    void paste(const std::string& text) override;
    // The Escape key: the controller presented on top closes as its Cancel would close it (see
    // UIViewController::accessibilityPerformEscape); with none presented, the text being edited in the window stops
    // being edited, as typed. Returns whether one closed or editing ended.
    bool escape();

    // MARK: Presentation (UIViewController puts presented views here)
    // `view` shows `controller`, presented over whichever controller of the window presents it.
    void addPresentedView(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIViewController>& controller);
    void layoutSubviews() override;

private:
    void dispatch(UITouchPhase phase, const std::vector<TouchPoint>& touches);

    std::shared_ptr<UIViewController> root_;
    // What presentations added, in order: each view and the controller it shows.
    std::vector<std::pair<std::weak_ptr<UIView>, std::weak_ptr<UIViewController>>> presented_;
    std::vector<std::shared_ptr<UITouch>> active_;
    std::map<UITouch*, std::vector<std::shared_ptr<UIGestureRecognizer>>> recognizers_;
    std::map<UITouch*, bool> cancelledForView_;
    bool visible_ = false;
    double lastTapTime_ = -1;
    CGPoint lastTapAt_;
    int lastTapCount_ = 0;
};
