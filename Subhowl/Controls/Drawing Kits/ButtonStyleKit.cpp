/*
 * Draws a disc with an upright mark on a 34 x 34 canvas, and for the on state paints both again
 * with the mark in glowing orange.
 */
#include "ButtonStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void ButtonStyleKit::drawRoundButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {34, 34});
    const CGFloat scale = canvas.shadowScale();

    const UIColor orange(0.902, 0.533, 0.008, 1);
    const UIColor disc(0.306, 0.306, 0.325, 1);
    const UIColor mark(0.243, 0.243, 0.263, 1);
    const NSShadow orangeGlow(orange, {0, 0}, 8);

    const UIBezierPath discPath = UIBezierPath::ovalIn(CGRect(2, 2, 30, 30));
    // Disc and mark share the centre (17, 17), which keeps the mark in the middle.
    const UIBezierPath markPath = UIBezierPath::rect(CGRect(15, 11, 4, 12));

    disc.setFill();
    discPath.fill();
    mark.setFill();
    markPath.fill();

    // The second disc wipes out the dark mark, so the orange mark and its glow lie on a plain
    // disc.
    if (isToggled) {
        disc.setFill();
        discPath.fill();
        fillWithShadow(*context, markPath, orange, orangeGlow, scale);
    }
}
