/*
 * Paints a translucent ring around a solid core, each with its own halo, then lets the pair cast
 * one fainter shadow together.
 */
#include "TouchPointStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void TouchPointStyleKit::drawTouchPoint(const CGRect& frame, ResizingBehavior resizing) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {40, 57});
    const CGFloat scale = canvas.shadowScale();

    const UIColor mark(0.235, 0.239, 0.259, 1);
    const UIColor markHalf(0.235, 0.239, 0.259, 0.5);
    const NSShadow halo(mark, {0, 0}, 12);
    const NSShadow soft(mark.withAlphaComponent(mark.alpha() * 0.2), {0, 0}, 8);

    drawGroupWithShadow(*context, soft, scale, [&] {
        // The 4-point stroke reaches 2 points inward, to x = 4, which leaves a 3-point gap before
        // the core at x = 7.
        UIBezierPath ring = UIBezierPath::roundedRect(CGRect(2, 10, 34, 24), 6);
        ring.setLineWidth(4);
        strokeWithShadow(*context, ring, markHalf, halo, scale);

        fillWithShadow(*context, UIBezierPath::roundedRect(CGRect(7, 15, 24, 14), 3), mark, halo, scale);
    });
}
