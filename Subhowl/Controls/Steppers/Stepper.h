#pragma once

#include <string>

#include "ControlCallback.h"
#include "NSCoder.h"
#include "UIBezierPath.h"
#include "UIView.h"

// A self-drawn minus/plus stepper for a small whole number within minValue ... maxValue. Every touch-down reports
// the value, also when it hit neither button or a limit stopped the step. The hit areas are fixed in the stepper
// kit's 109 x 37 canvas points: lay steppers out at that size. Main thread only.
class Stepper : public UIView, public ControlCallback {
public:
    explicit Stepper(const CGRect& frame);
    explicit Stepper(const NSCoder& coder);

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    // The layout editor's preview: aspect fit, clipped.
    void prepareForInterfaceBuilder();

    const UIBezierPath& minusPath() const { return minusPath_; }
    const UIBezierPath& plusPath() const { return plusPath_; }
    double minValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    double value() const { return value_; }
    // Redraws.
    virtual void setValue(double value);
    // Which button is held: 0 none, 1 minus, 2 plus.
    CGFloat valuePressed() const { return valuePressed_; }
    // Not drawn.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    // What the value box shows.
    virtual std::string shownText() const;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

protected:
    // The whole number of a value (towards zero), or nothing for a value no integer can hold.
    static std::string integerText(double value);

    UIBezierPath minusPath_ = UIBezierPath::roundedRect(CGRect(0.5, 2, 35, 32), 1);
    UIBezierPath plusPath_ = UIBezierPath::roundedRect(CGRect(70.5, 2, 35, 32), 1);
    double minValue_ = 0;
    double maxValue_ = 4;
    double value_ = 0;
    CGFloat valuePressed_ = 0;

private:
    std::string text_ = "0";
};
