/*
 * Works out the next value, 1 or 0, from the current one for each touch, and draws the key.
 */
#include "ArpButton.h"

#include "ArpButtonStyleKit.h"

void ArpButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // A value of 0.4 leaves 0.6, above 0, so 1 is passed; 1 leaves 0, so 0 is.
    for (size_t i = 0; i < touches.size(); ++i) touched(1 - value() > 0 ? 1 : 0);
}

void ArpButton::draw(const CGRect&) {
    ArpButtonStyleKit::drawArpButton(CGRect(0, 0, 35, 25), ResizingBehavior::uniformFit, value() > 0);
}
