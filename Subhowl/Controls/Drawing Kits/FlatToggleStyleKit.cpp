/*
 * Fits a 35 x 35 canvas into the frame and fills a single disc, with no outline or glow, so the
 * state shows by colour alone.
 */
#include "FlatToggleStyleKit.h"

#include "StyleKitCanvas.h"
#include "UIBezierPath.h"
#include "UIGraphics.h"

void FlatToggleStyleKit::drawRoundButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled,
                                         const UIColor& offColor) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {35, 35});

    const UIColor on(0.863, 1, 0.973, 1);
    (isToggled ? on : offColor).setFill();
    UIBezierPath::ovalIn(CGRect(2, 2, 30, 30)).fill();
}
