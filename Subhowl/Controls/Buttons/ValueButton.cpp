/*
 * Turns each touch into a toggle, which sets the value and with it the background, then the
 * selected state, and reports last.
 */
#include "ValueButton.h"

void ValueButton::setValue(double value) {
    value_ = value;
    refreshBackground();
}

void ValueButton::refreshBackground() {
    if (auto colour = backgroundFor(value_)) setBackgroundColor(*colour);
}

void ValueButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) toggle();
}

void ValueButton::toggle() {
    // Only exactly 1 turns off: 1 becomes 0, while 0 or 0.5 becomes 1.
    setValue(value_ == 1 ? 0 : 1);
    setSelected(value_ == 1);
    setNeedsDisplay();
    // Reported last, so the callback finds the button already in its new state.
    report(value_);
}

void ValueButton::applyFramedLook(CGFloat cornerRadius, CGFloat borderWidth) {
    setClipsToBounds(true);
    layer().setCornerRadius(cornerRadius);
    layer().setBorderWidth(borderWidth);
}
