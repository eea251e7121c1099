#pragma once

#include "ValueControl.h"

// A self-drawn round lamp switch: a touch toggles the value (0 off, 1 on), redraws and reports it. The subclasses
// change the look or make it momentary.
class ToggleButton : public ValueControl {
public:
    explicit ToggleButton(const CGRect& frame);
    explicit ToggleButton(const NSCoder& coder);

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    // The layout editor's preview: aspect fit, clipped.
    void prepareForInterfaceBuilder();

    const UIColor& offColor() const { return offColor_; }
    void setOffColor(const UIColor& colour) { offColor_ = colour; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

private:
    UIColor offColor_ = UIColor::white(0.169, 1);
};
