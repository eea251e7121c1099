#pragma once

#include "NSCoder.h"
#include "UIView.h"

// The panels' level meter: nine segments lit up to `value` (0 ... 1). The screens feed it the instrument's
// amplitude through a cube root and redraw it twelve times a second.
class VUMeter : public UIView {
public:
    explicit VUMeter(const CGRect& frame) : UIView(frame) {}
    explicit VUMeter(const NSCoder& coder) : UIView(coder.frame()) {}

    float value() const { return value_; }
    void setValue(float value) { value_ = value; }

    void draw(const CGRect& rect) override;

private:
    float value_ = 0;
};
