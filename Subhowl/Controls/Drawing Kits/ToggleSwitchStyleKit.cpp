/*
 * Paints the track first and then the knob over it, with isToggled choosing only the knob's
 * horizontal place. The knob is drawn at its own origin and moved there by the transform.
 */
#include "ToggleSwitchStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void ToggleSwitchStyleKit::drawToggleSwitch(const CGRect& frame, ResizingBehavior resizing, bool isToggled) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {60, 31});
    const CGFloat scale = canvas.shadowScale();

    const UIColor knob(0.306, 0.306, 0.325, 1);
    const UIColor track = UIColor::white(0.133, 1);
    const NSShadow knobShade(track, {0, -2}, 8);

    track.setFill();
    UIBezierPath::roundedRect(CGRect(8, 6, 36, 17), 6).fill();

    // The knob overhangs the track at the end it rests on.
    context->saveGState();
    // The knob spans x 3 to 29 when off and 23 to 49 when on, 5 points past the track's ends at 8
    // and 44.
    context->translateBy(isToggled ? 23 : 3, 2);
    UIBezierPath knobPath = UIBezierPath::ovalIn(CGRect(0, 0, 26, 26));
    knob.setFill();
    knobPath.fill();
    drawInnerShadow(*context, knobPath, knobShade, scale);
    // Stroked last, so the rim lies over the inner shade.
    track.setStroke();
    knobPath.setLineWidth(0.5);
    knobPath.stroke();
    context->restoreGState();
}
