/*
 * Sets the whole transform from the angle in radians, so a later call replaces the earlier angle.
 */
#include "RotatableLabel.h"

#include <numbers>

void RotatableLabel::setRotation(int degrees) {
    setTransform(CGAffineTransform::makeRotation(degrees * std::numbers::pi / 180));
}
