#pragma once

#include <string>

#include "ToggleButton.h"

// A labelled momentary button: a touch reports the value as it is and changes nothing.
class TopUIButton : public ToggleButton {
public:
    using ToggleButton::ToggleButton;

    const std::string& buttonText() const { return buttonText_; }
    void setButtonText(std::string text) { buttonText_ = std::move(text); }
    int textSize() const { return textSize_; }
    void setTextSize(int size) { textSize_ = size; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

private:
    std::string buttonText_ = "Hello";
    int textSize_ = 13;
};
