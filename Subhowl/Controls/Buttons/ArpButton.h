#pragma once

#include "ValueControl.h"

// A self-drawn key that lights when its value is above 0. A touch turns any value below 1 on and 1 or more off.
class ArpButton : public ValueControl {
public:
    using ValueControl::ValueControl;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;
};
