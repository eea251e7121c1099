#pragma once

#include "NSCoder.h"
#include "UILabel.h"

// A label turned by a number of degrees set in the storyboard (clockwise on screen). The angle is not kept:
// reading it gives 0.
class RotatableLabel : public UILabel {
public:
    explicit RotatableLabel(const CGRect& frame) : UILabel(frame) {}
    explicit RotatableLabel(const NSCoder& coder) : UILabel(coder.frame()) {}

    int rotation() const { return 0; }
    void setRotation(int degrees);
};
