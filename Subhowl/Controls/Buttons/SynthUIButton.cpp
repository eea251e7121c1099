/*
 * Frames the button and supplies the two greys that ValueButton paints whenever the value is set.
 */
#include "SynthUIButton.h"

#include "ControlColor.h"

SynthUIButton::SynthUIButton(const NSCoder& coder) : ValueButton(coder.frame()) {
    applyFramedLook(2, 1);
    // Nothing has set the value yet, so the off grey is painted here.
    refreshBackground();
}

std::optional<UIColor> SynthUIButton::backgroundFor(double value) const {
    return value == 1 ? rgb255(70, 70, 75) : rgb255(40, 40, 40);
}
