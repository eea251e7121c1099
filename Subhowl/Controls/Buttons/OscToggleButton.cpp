/*
 * Picks the lighter grey only when the value is exactly 1.
 */
#include "OscToggleButton.h"

#include "ControlColor.h"

std::optional<UIColor> OscToggleButton::backgroundFor(double value) const {
    return value == 1 ? rgb255(60, 60, 65) : rgb255(45, 45, 45);
}
