/*
 * Paints the knob from its normalized position, not from its value in range.
 */
#include "FlatKnob.h"

#include "FlatKnobStyleKit.h"

void FlatKnob::draw(const CGRect&) {
    FlatKnobStyleKit::drawFlatKnob(CGRect(0, 0, bounds().width(), bounds().height()), ResizingBehavior::uniformFit,
                                   knobValue());
}
