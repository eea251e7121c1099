/*
 * Steps a number by 1 per touch-down and draws it with the held button highlighted. The step goes
 * through the virtual setValue, so a subclass can round it or keep its own state in line before
 * the value is reported. Lifting the finger clears the highlight but does not report.
 */
#include "Stepper.h"

#include <cmath>

#include "StepperStyleKit.h"
#include "UITouch.h"

Stepper::Stepper(const CGRect& frame) : UIView(frame) { setContentMode(UIViewContentMode::redraw); }

Stepper::Stepper(const NSCoder& coder) : UIView(coder.frame()) {
    setUserInteractionEnabled(true);
    setContentMode(UIViewContentMode::redraw);
}

void Stepper::prepareForInterfaceBuilder() {
    setContentMode(UIViewContentMode::scaleAspectFit);
    setClipsToBounds(true);
}

void Stepper::setValue(double value) {
    value_ = value;
    setNeedsDisplay();
}

std::string Stepper::integerText(double value) {
    // Casting NaN, an infinity or a value beyond long long is undefined, so those give empty text
    // before the cast; 2.9 gives "2" and -2.9 gives "-2".
    if (!std::isfinite(value) || std::abs(value) >= 1e15) return "";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

std::string Stepper::shownText() const { return integerText(value_); }

void Stepper::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const CGPoint p = (*touches.begin())->location(this);
    // At the limit neither the value nor valuePressed_ changes, so a stopped step shows no held
    // button.
    if (minusPath_.contains(p) && minValue_ < value_) {
        setValue(value_ - 1);
        valuePressed_ = 1;
    }
    if (plusPath_.contains(p) && maxValue_ > value_) {
        setValue(value_ + 1);
        valuePressed_ = 2;
    }
    report(value_);
    setNeedsDisplay();
}

void Stepper::touchesEnded(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) {
        valuePressed_ = 0;
        setNeedsDisplay();
    }
}

void Stepper::draw(const CGRect&) {
    StepperStyleKit::drawStepper(CGRect(0, 0, bounds().width(), bounds().height()), ResizingBehavior::uniformFit,
                                 valuePressed_, shownText());
}
