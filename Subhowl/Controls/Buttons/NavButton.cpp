/*
 * Applies the storyboard look and picks the background grey, the lighter one only at exactly 1.
 */
#include "NavButton.h"

#include "ControlColor.h"

NavButton::NavButton(const NSCoder& coder) : ValueButton(coder.frame()) {
    applyFramedLook(4, 1);
    refreshBackground();
}

std::optional<UIColor> NavButton::backgroundFor(double value) const {
    return value == 1 ? rgb255(54, 54, 54) : rgb255(34, 34, 34);
}
