#include "SXVerticalPad.h"

#include <algorithm>

#include "SXValueConversions.h"
#include "UITouch.h"

SXVerticalPad::SXVerticalPad(const CGRect& frame) : UIView(frame) { centerPointX_ = bounds().width() / 2; }

SXVerticalPad::SXVerticalPad(const NSCoder& coder) : UIView(coder.frame()) {
    centerPointX_ = bounds().width() / 2;
    touchPointView_ = std::make_shared<TouchPoint>(CGRect(-200, -200, 58, 58));
    touchPointView_->setCenter({centerPointX_, bounds().height() / 2});
    touchPointView_->setOpaque(false);
    addSubview(touchPointView_);
}

void SXVerticalPad::setVerticalRange(ClosedRange<double> range) {
    verticalRange_ = range;
    y_ = CGFloat(normalized(verticalValue_, verticalRange_, verticalTaper_));
}

void SXVerticalPad::setVerticalValue(double value) {
    verticalValue_ = verticalRange_.clamp(value);
    y_ = CGFloat(normalized(verticalValue_, verticalRange_, verticalTaper_));
}

void SXVerticalPad::setVerticalValueFromTouch(CGFloat touchY, bool isFirstTouch) {
    const CGFloat h = bounds().height();
    if (!(h > 0)) return;  // a pad of no height has no value to give
    y_ = std::clamp<CGFloat>(1 - touchY / h, 0, 1);
    // The marker follows the finger even where the value is limited.
    if (touchPointView_) touchPointView_->setCenter({centerPointX_, touchY + yVisualAdjust_});
    setVerticalValue(denormalized(y_, verticalRange_, verticalTaper_));
    report(verticalValue_);
    // A touch-down always reports twice, the second time a little higher, so it registers as a change.
    if (isFirstTouch) report(verticalValue_ + 0.001);
}

void SXVerticalPad::resetToPosition(CGFloat x, CGFloat y) {
    const CGFloat h = bounds().height();
    const CGPoint target{centerPointX_, yVisualAdjust_ + (1 - y) * h};
    auto marker = touchPointView_;
    std::weak_ptr<UIView> weak = weak_from_this();
    UIView::animate(
        0.05, 0, UIView::AnimationOptions::none,
        [marker, target] {
            if (marker) marker->setCenter(target);
        },
        [weak, x, y](bool) {
            auto self = std::static_pointer_cast<SXVerticalPad>(weak.lock());
            if (!self) return;
            self->x_ = x;
            self->y_ = y;
            self->setVerticalValue(denormalized(y, self->verticalRange_, self->verticalTaper_));
            self->completionHandler_(self->verticalValue_, true, true);
        });
}

void SXVerticalPad::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (const auto& touch : touches) setVerticalValueFromTouch(touch->location(this).y, true);
}

void SXVerticalPad::touchesMoved(const UITouchSet& touches, UIEvent*) {
    for (const auto& touch : touches) {
        const CGFloat t = touch->location(this).y;
        if (t > bounds().minY() && t < bounds().maxY()) setVerticalValueFromTouch(t, false);
    }
}

void SXVerticalPad::touchesEnded(const UITouchSet&, UIEvent*) { completionHandler_(verticalValue_, true, false); }

// A touch the system takes away ends like a lift, so a pitch pad springs back instead of leaving its bend.
void SXVerticalPad::touchesCancelled(const UITouchSet&, UIEvent*) { completionHandler_(verticalValue_, true, false); }
