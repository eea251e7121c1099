#pragma once

#include "ControlCallback.h"
#include "NSCoder.h"
#include "UIView.h"

// A self-drawn control whose state is one number, drawn by its kit and reported through the callback after a touch.
class ValueControl : public UIView, public ControlCallback {
public:
    explicit ValueControl(const CGRect& frame) : UIView(frame) {}
    explicit ValueControl(const NSCoder& coder) : UIView(coder.frame()) {}

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }

protected:
    // What a touch does: the new value, a redraw, the report.
    void touched(double value) {
        value_ = value;
        setNeedsDisplay();
        report(value_);
    }

private:
    double value_ = 0;
};
