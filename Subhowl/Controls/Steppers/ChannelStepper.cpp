/*
 * Draws on the fixed 109 x 37 canvas that the inherited hit areas are measured in, whatever the
 * bounds.
 */
#include "ChannelStepper.h"

#include "StepperStyleKit.h"

std::string ChannelStepper::shownText() const { return value() == 0 ? "∞" : integerText(value()); }

void ChannelStepper::draw(const CGRect&) {
    StepperStyleKit::drawStepper(CGRect(0, 0, 109, 37), ResizingBehavior::uniformFit, valuePressed(), shownText());
}
