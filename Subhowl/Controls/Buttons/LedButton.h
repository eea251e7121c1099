#pragma once

#include "ToggleButton.h"

// A toggle drawn as an LED bar on the LED kit's own canvas.
class LedButton : public ToggleButton {
public:
    using ToggleButton::ToggleButton;

    void draw(const CGRect& rect) override;
};
