#include "TempoStepper.h"

#include <algorithm>
#include <cmath>

#include "SXValueConversions.h"
#include "TempoStyleKit.h"
#include "UITouch.h"

TempoStepper::TempoStepper(const CGRect& frame) : Stepper(frame) {}

TempoStepper::TempoStepper(const NSCoder& coder) : Stepper(coder) {
    minusPath_ = UIBezierPath::roundedRect(CGRect(3.5, 38.5, 35, 32), 1);
    plusPath_ = UIBezierPath::roundedRect(CGRect(43.5, 38.5, 35, 32), 1);
    maxValue_ = 360;
    minValue_ = 60;
    range_ = {60, 360};
    value_ = 120;  // stored directly: the drag still starts from the middle of the range
}

void TempoStepper::setValue(double value) {
    Stepper::setValue(std::round(value));
    range_ = {minValue(), maxValue()};
    knobValue_ = CGFloat(normalized(value, range_, taper_));
}

std::string TempoStepper::shownText() const { return integerText(value()) + " bpm"; }

void TempoStepper::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (touches.empty()) return;
    // A drag measures from where it began only when it began on the display.
    const CGPoint p = (*touches.begin())->location(this);
    if (tempoPath_.contains(p)) {
        lastX_ = p.x;
        lastY_ = p.y;
    }
    Stepper::touchesBegan(touches, event);  // steps through setValue, so the drag position follows
}

void TempoStepper::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (valuePressed() != 0) return;  // a held button is not a drag
    for (const auto& touch : touches) {
        const CGPoint p = touch->location(this);
        knobValue_ += (p.x - lastX_) * knobSensitivity_;
        knobValue_ -= (p.y - lastY_) * knobSensitivity_;
        knobValue_ = std::clamp<CGFloat>(knobValue_, 0, 1);
        setNeedsDisplay();
        setValue(denormalized(knobValue_, range_, taper_));
        report(value());
        lastX_ = p.x;
        lastY_ = p.y;
    }
}

void TempoStepper::draw(const CGRect&) {
    TempoStyleKit::drawTempoStepper(CGRect(0, 0, 82, 77), ResizingBehavior::uniformFit, valuePressed(), shownText());
}
