/*
 * Passes the drawing kit an on state only at exactly 1.
 */
#include "LedButton.h"

#include "LedToggleStyleKit.h"

void LedButton::draw(const CGRect&) {
    LedToggleStyleKit::drawLedButton(CGRect(0, 0, 33, 24), ResizingBehavior::uniformFit, value() == 1, offColor());
}
