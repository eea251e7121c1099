/*
 * Turns finger movement into a normalized position and derives the reported value from it. A touch
 * going down only records its location; each move then adds the distance from the last recorded
 * location, so the order of the two matters. Position and value are stored together and a redraw
 * is requested whenever either a gesture or outside code changes them.
 */
#include "Knob.h"

#include <algorithm>

#include "SXValueConversions.h"
#include "UITapGestureRecognizer.h"
#include "UITouch.h"

Knob::Knob(const CGRect& frame) : UIView(frame) { setContentMode(UIViewContentMode::redraw); }

Knob::Knob(const NSCoder& coder) : UIView(coder.frame()) {
    setUserInteractionEnabled(true);
    setContentMode(UIViewContentMode::redraw);

    const CGFloat width = bounds().width(), height = bounds().height();
    lfoIndicator_ = std::make_shared<UIView>(CGRect(2, 2, width - 2, height - 2));
    lfoIndicator_->setBackgroundColor(UIColor::clear());
    lfoIndicator_->layer().setBorderColor(CGColor{38.0 / 255, 96.0 / 255, 124.0 / 255, 1});
    lfoIndicator_->layer().setBorderWidth(3);
    // Half the width as radius rounds the ring into a circle when the view is square.
    lfoIndicator_->layer().setCornerRadius((width - 2) / 2);
    lfoIndicator_->setHidden(true);
    addSubview(lfoIndicator_);

    std::weak_ptr<Knob*> self = self_;
    doubleTap_ = std::make_shared<UITapGestureRecognizer>([self](UIGestureRecognizer&) {
        if (auto knob = self.lock()) (*knob)->doubleTapped();
    });
    doubleTap_->setNumberOfTapsRequired(2);
    addGestureRecognizer(doubleTap_);
}

Knob::~Knob() = default;

void Knob::prepareForInterfaceBuilder() {
    setContentMode(UIViewContentMode::scaleAspectFit);
    setClipsToBounds(true);
}

// The taper is applied first and the result is then held inside the range.
double Knob::valueOf(CGFloat knobValue) const { return range_.clamp(denormalized(knobValue, range_, taper_)); }

void Knob::setKnobValue(CGFloat knobValue) {
    // The position is stored as given; only the value is clamped.
    knobValue_ = knobValue;
    value_ = valueOf(knobValue);
    setNeedsDisplay();
}

// At sensitivity 0.005, a move of 20 points right and 10 up adds 0.1 and 0.05, so 0.3 becomes
// 0.45.
void Knob::applyDrag(CGFloat x, CGFloat y) {
    // Both axes count: right and up increase (the screen's y grows downwards).
    knobValue_ += (x - lastX_) * knobSensitivity_;
    knobValue_ -= (y - lastY_) * knobSensitivity_;
    // Overshoot is dropped here, so a drag that turns back at a limit takes effect at once.
    knobValue_ = std::clamp<CGFloat>(knobValue_, 0, 1);
    setNeedsDisplay();
    value_ = valueOf(knobValue_);
    originKnobValue_ = knobValue_;
    report(value_);  // at a limit too: the screens see every step
    // Moving the reference point makes the next step count only new movement.
    lastX_ = x;
    lastY_ = y;
}

void Knob::doubleTapped() {
    knobValue_ = presetKnobValue_;
    value_ = denormalized(knobValue_, range_, taper_);
    originKnobValue_ = knobValue_;
    report(value_);
    setNeedsDisplay();
}

void Knob::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (const auto& touch : touches) {
        const CGPoint p = touch->location(this);
        lastX_ = p.x;
        lastY_ = p.y;
    }
}

void Knob::touchesMoved(const UITouchSet& touches, UIEvent*) {
    for (const auto& touch : touches) {
        const CGPoint p = touch->location(this);
        applyDrag(p.x, p.y);
    }
}
