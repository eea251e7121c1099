/*
 * Paints the key in layers on a 35 x 25 canvas fitted to the frame: the shaded body with its drop
 * shadow, the rim, the dark slot, and the lit slot on top when toggled. Nothing is drawn without a
 * current graphics context.
 */
#include "ArpButtonStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIColorMixing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void ArpButtonStyleKit::drawArpButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {35, 25});
    // Core Graphics does not apply the current transform to shadow offset and blur, so the canvas
    // scale goes along with every shadow.
    const CGFloat scale = canvas.shadowScale();

    const UIColor key0(0.173, 0.173, 0.188, 1);
    const UIColor key1(0.282, 0.282, 0.303, 1);
    const UIColor key2(0.333, 0.333, 0.365, 1);
    const UIColor key3(0.388, 0.388, 0.409, 1);
    const UIColor light(181.0 / 255, 198.0 / 255, 194.0 / 255, 1);
    const UIColor slot = UIColor::white(0.157, 1);
    const UIColor rim(0.173, 0.173, 0.125, 1);

    const CGGradient keyGradient =
        makeGradient({key0, mixed(key0, key1, 0.5), key1, key2, key3}, {0, 0.1, 0.19, 0.61, 1});
    const NSShadow drop(UIColor::black().withAlphaComponent(0.31), {0, 3}, 3);
    const NSShadow lightGlow(light, {0, 0}, 6);

    // Darkest at the bottom, lightest at the top.
    UIBezierPath key = UIBezierPath::roundedRect(CGRect(1, 1, 33, 21), 4);
    fillGradientWithShadow(*context, key, keyGradient, {17.5, 22}, {17.5, 1}, drop, scale);
    rim.setStroke();
    // The stroke straddles the edge, so half a unit lies outside the key: its width runs from 0.5
    // to 34.5.
    key.setLineWidth(1);
    key.stroke();

    const UIBezierPath slotPath = UIBezierPath::rect(CGRect(7, 9, 21, 4));
    slot.setFill();
    slotPath.fill();

    // The opaque light fill covers the dark slot completely, and its unshifted shadow forms the
    // glow around it.
    if (isToggled) fillWithShadow(*context, slotPath, light, lightGlow, scale);
}
