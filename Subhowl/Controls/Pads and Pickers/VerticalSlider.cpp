/*
 * Turns a vertical drag into a value, a thumb position and a report. awakeFromNib must run first:
 * until it does, knobRect_ is empty and no drag can start. After that each move places the thumb
 * and its hit area together, so the next touch is tested where the thumb was left.
 */
#include "VerticalSlider.h"

#include "SXValueConversions.h"
#include "SliderStyleKit.h"
#include "UITouch.h"

VerticalSlider::VerticalSlider(const CGRect& frame) : UIControl(frame) { setContentMode(UIViewContentMode::redraw); }

VerticalSlider::VerticalSlider(const NSCoder& coder) : UIControl(coder.frame()) {
    setUserInteractionEnabled(true);
    setContentMode(UIViewContentMode::redraw);
}

void VerticalSlider::awakeFromNib() {
    knobRect_ = CGRect(0, sliderY_, knobSize_.width, knobSize_.height);
    barLength_ = bounds().height() - 2 * barMargin;
}

bool VerticalSlider::beginTracking(const UITouch& touch, UIEvent*) {
    // A miss still returns true, but isSliding_ stays false and the moves that follow change
    // nothing.
    if (knobRect_ && knobRect_->contains(touch.location(this))) isSliding_ = true;
    return true;
}

bool VerticalSlider::continueTracking(const UITouch& touch, UIEvent*) {
    // A slider without travel (40 points high or less), or with no span above 0, has no value to give.
    if (!isSliding_ || !(barLength_ > 0) || !(maxValue_ > 0) || !(maxValue_ > minValue_)) return true;
    const CGFloat h = bounds().height();
    // With a height of 172, barLength_ is 132; a finger at y 86 gives 66 * 1 / 132 = 0.5, and
    // sliderY_ becomes 152 - 66 - 14 = 72, which centres the 28-point thumb on 86.
    currentValue_ = (h - barMargin - touch.location(this).y) * maxValue_ / barLength_;
    currentValue_ = ClosedRange<double>{minValue_, maxValue_}.clamp(currentValue_);
    sliderValue_ = CGFloat((currentValue_ - minValue_) / (maxValue_ - minValue_));
    sliderY_ = h - barMargin - CGFloat(currentValue_) * barLength_ / CGFloat(maxValue_) - knobSize_.height / 2;
    knobRect_ = CGRect(0, sliderY_, knobSize_.width, knobSize_.height);
    barLength_ = h - 2 * barMargin;
    report(denormalized(currentValue_, -12, 12, 1));
    setNeedsDisplay();
    return true;
}

void VerticalSlider::endTracking(const UITouch*, UIEvent*) { isSliding_ = false; }

void VerticalSlider::cancelTracking(UIEvent*) { isSliding_ = false; }

void VerticalSlider::draw(const CGRect&) {
    SliderStyleKit::drawVerticalSlider(CGRect(0, 0, 42, 160), ResizingBehavior::uniformFit, sliderY_, 0, 132);
}
