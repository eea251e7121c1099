#pragma once

#include "ValueControl.h"

// Three direction segments side by side, `width` points each: a touch selects the one under the finger
// (0 left, 1 middle, 2 right; anything beyond the middle's right edge is the right one).
class ArpDirectionButton : public ValueControl {
public:
    using ValueControl::ValueControl;

    CGFloat width() const { return width_; }
    void setWidth(CGFloat width) { width_ = width; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

private:
    CGFloat width_ = 35;
};
