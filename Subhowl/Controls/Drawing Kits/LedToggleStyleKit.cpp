/*
 * Draws a bar on a 33 x 24 canvas, in the caller's colour when off and in white with a glow when
 * on.
 */
#include "LedToggleStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void LedToggleStyleKit::drawLedButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled,
                                      const UIColor& offColor) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {33, 24});
    const CGFloat scale = canvas.shadowScale();

    const UIColor white(1, 1, 1, 1);
    const NSShadow whiteGlow(white, {0, 0}, 8);

    const UIBezierPath led = UIBezierPath::rect(CGRect(8, 8, 15, 7));
    (isToggled ? white : offColor).setFill();
    led.fill();

    // The bar is already white here; this second fill adds the glow around it. The off state gets
    // no shadow, whatever its colour.
    if (isToggled) fillWithShadow(*context, led, white, whiteGlow, scale);
}
