#pragma once

#include "ClosedRange.h"
#include "Stepper.h"

// A tempo in beats per minute: minus and plus buttons below a display that can also be dragged like a knob
// (right and up raise it). The value is always a whole number.
class TempoStepper : public Stepper {
public:
    // Made in code: the stepper's own limits (0 ... 4) and button areas.
    explicit TempoStepper(const CGRect& frame);
    // Made by a storyboard: the buttons below the display, 60 ... 360 bpm, showing 120.
    explicit TempoStepper(const NSCoder& coder);

    const UIBezierPath& tempoPath() const { return tempoPath_; }
    CGFloat knobSensitivity() const { return knobSensitivity_; }
    void setKnobSensitivity(CGFloat sensitivity) { knobSensitivity_ = sensitivity; }
    double taper() const { return taper_; }
    void setTaper(double taper) { taper_ = taper; }
    const ClosedRange<double>& range() const { return range_; }
    CGFloat knobValue() const { return knobValue_; }
    CGFloat lastX() const { return lastX_; }
    CGFloat lastY() const { return lastY_; }

    // Rounds to a whole number (halves away from zero); the drag range and position follow.
    void setValue(double value) override;
    std::string shownText() const override;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

private:
    UIBezierPath tempoPath_ = UIBezierPath::roundedRect(CGRect(3.5, 0.5, 75, 32), 1);
    CGFloat knobSensitivity_ = 0.005;
    CGFloat lastX_ = 0, lastY_ = 0;
    double taper_ = 1;
    ClosedRange<double> range_{0, 1};
    CGFloat knobValue_ = 0.5;
};
