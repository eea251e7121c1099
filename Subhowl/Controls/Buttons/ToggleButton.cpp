/*
 * Flips between 0 and 1 on each touch and paints the state as a flat lamp fitted to the bounds.
 */
#include "ToggleButton.h"

#include "FlatToggleStyleKit.h"

ToggleButton::ToggleButton(const CGRect& frame) : ValueControl(frame) {
    setUserInteractionEnabled(true);
    // In redraw mode a change of bounds draws the lamp afresh instead of stretching the old
    // picture.
    setContentMode(UIViewContentMode::redraw);
}

ToggleButton::ToggleButton(const NSCoder& coder) : ToggleButton(coder.frame()) {}

void ToggleButton::prepareForInterfaceBuilder() {
    setContentMode(UIViewContentMode::scaleAspectFit);
    setClipsToBounds(true);
}

void ToggleButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) touched(value() == 1 ? 0 : 1);
}

void ToggleButton::draw(const CGRect&) {
    FlatToggleStyleKit::drawRoundButton(CGRect(0, 0, bounds().width(), bounds().height()),
                                        ResizingBehavior::uniformFit, value() == 1, offColor_);
}
