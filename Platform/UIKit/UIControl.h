#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "UIView.h"

enum class UIControlEvents : unsigned {
    touchDown = 1 << 0, touchDownRepeat = 1 << 1, touchDragInside = 1 << 2, touchDragOutside = 1 << 3,
    touchDragEnter = 1 << 4, touchDragExit = 1 << 5, touchUpInside = 1 << 6, touchUpOutside = 1 << 7,
    touchCancel = 1 << 8, valueChanged = 1 << 12, primaryActionTriggered = 1 << 13,
    editingDidBegin = 1 << 16, editingChanged = 1 << 17, editingDidEnd = 1 << 18, editingDidEndOnExit = 1 << 19,
    allTouchEvents = 0x0FFF, allEditingEvents = 0x000F0000, allEvents = 0xFFFFFFFF,
};
inline UIControlEvents operator|(UIControlEvents a, UIControlEvents b) { return UIControlEvents(unsigned(a) | unsigned(b)); }
inline bool contains(UIControlEvents set, UIControlEvents e) { return (unsigned(set) & unsigned(e)) != 0; }

enum class UIControlState : unsigned { normal = 0, highlighted = 1, disabled = 2, selected = 4 };

// A view that tracks one touch and tells its targets what happened (target-action). The base touch methods do
// the tracking: a subclass that overrides them without calling the base gets no highlighting and sends no
// actions by itself. A touch lifted within 70 points of the bounds still counts as inside.
class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender, UIEvent* event)>;

    explicit UIControl(const CGRect& frame = CGRect::zero());

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }
    UIControlState state() const;

    void addTarget(Action action, UIControlEvents events);
    // An action of `target`, held weakly: once the target is gone the action is skipped.
    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UIControl&), UIControlEvents events) {
        std::weak_ptr<T> weak = target;
        addTarget([weak, action](UIControl& sender, UIEvent*) {
            if (auto t = weak.lock()) ((*t).*action)(sender);
        }, events);
    }
    void removeAllTargets() { targets_.clear(); }
    bool hasTargets(UIControlEvents events) const;
    // Calls every action registered for any of `events`, in the order added.
    void sendActions(UIControlEvents events, UIEvent* event = nullptr);

    // Tracking, called from the base touch methods. Returning false stops further continueTracking calls.
    virtual bool beginTracking(const UITouch& touch, UIEvent* event);
    virtual bool continueTracking(const UITouch& touch, UIEvent* event);
    virtual void endTracking(const UITouch* touch, UIEvent* event);
    virtual void cancelTracking(UIEvent* event);

    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    static constexpr CGFloat touchSlop = 70;

private:
    bool isInside(const UITouch& touch) const;

    std::vector<std::pair<UIControlEvents, Action>> targets_;
    std::shared_ptr<UITouch> touch_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool continueTracking_ = false;
    bool touchInside_ = false;
};
