/*
 * Reports the current value for each touch without flipping it, and draws a captioned button that
 * looks on only while the value is exactly 1.
 */
#include "TopUIButton.h"

#include "TopUIButtonStyleKit.h"

void TopUIButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (size_t i = 0; i < touches.size(); ++i) {
        setNeedsDisplay();
        report(value());
    }
}

void TopUIButton::draw(const CGRect&) {
    TopUIButtonStyleKit::drawUIButton(CGRect(0, 0, bounds().width(), bounds().height()), ResizingBehavior::uniformFit,
                                      value() == 1, buttonText_, textSize_, UIColor(0.341, 0.349, 0.345, 1));
}
