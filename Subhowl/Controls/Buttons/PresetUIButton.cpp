/*
 * Reports the unchanged value once for each touch that begins, and picks the lighter grey only at
 * exactly 1.
 */
#include "PresetUIButton.h"

#include "ControlColor.h"

void PresetUIButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) {
        setNeedsDisplay();
        report(value());
    }
}

std::optional<UIColor> PresetUIButton::backgroundFor(double value) const {
    return value == 1 ? rgb255(70, 70, 75) : rgb255(34, 34, 34);
}
