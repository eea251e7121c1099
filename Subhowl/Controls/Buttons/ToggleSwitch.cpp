/*
 * Flips its own on flag for each touch, asks for a redraw and then reports the new state.
 */
#include "ToggleSwitch.h"

#include "ToggleSwitchStyleKit.h"

void ToggleSwitch::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) {
        isOn_ = !isOn_;
        setNeedsDisplay();
        report(isOn_ ? 1 : 0);
    }
}

void ToggleSwitch::draw(const CGRect&) {
    // The target is a fixed 60 x 31 rectangle, so the picture does not follow the view's size.
    ToggleSwitchStyleKit::drawToggleSwitch(CGRect(0, 0, 60, 31), ResizingBehavior::uniformFit, isOn_);
}
