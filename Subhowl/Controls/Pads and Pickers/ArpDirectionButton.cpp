/*
 * Picks a direction by the touch's x.
 */
#include "ArpDirectionButton.h"

#include "ArpDirectionStyleKit.h"
#include "UITouch.h"

void ArpDirectionButton::touchesBegan(const UITouchSet& touches, UIEvent*) {
    for (const auto& touch : touches) {
        // At width 35, x 34 gives 0, 35 and 70 give 1, and 71 gives 2.
        const CGFloat x = touch->location(this).x;
        if (x >= 0 && x < width_) touched(0);
        else if (x >= width_ && x <= 2 * width_) touched(1);
        else touched(2);
    }
}

void ArpDirectionButton::draw(const CGRect&) {
    ArpDirectionStyleKit::drawArpDirectionButton(CGRect(0, 0, 109, 37), ResizingBehavior::uniformFit, value());
}
