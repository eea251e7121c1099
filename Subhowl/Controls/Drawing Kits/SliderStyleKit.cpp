/*
 * Paints a vertical slider on a 42 x 160 canvas: tick marks, the track over them, then the thumb
 * at its limited position. The thumb is drawn around a moved origin, so its body, line and veil
 * share one set of local coordinates. The position and its limits are in canvas units, not in
 * those of the frame.
 */
#include "SliderStyleKit.h"

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIColorMixing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void SliderStyleKit::drawVerticalSlider(const CGRect& frame, ResizingBehavior resizing, CGFloat sliderY, CGFloat minY,
                                        CGFloat maxY) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {42, 160});
    const CGFloat scale = canvas.shadowScale();

    const UIColor tick(0.804, 0.8, 0.792, 0.3);
    const UIColor glow(141.0 / 255, 158.0 / 255, 154.0 / 255, 1);
    const UIColor thumb0(0.235, 0.235, 0.252, 1);
    const UIColor thumb1(0.282, 0.282, 0.303, 1);
    const UIColor thumb2(0.243, 0.243, 0.263, 1);
    const UIColor thumb3(0.388, 0.388, 0.409, 1);
    const UIColor veil(0, 0, 0, 0.042);
    const UIColor track = UIColor::white(0.133, 1);

    // The first two stops share one location: a hard edge at 0.1.
    const CGGradient thumbGradient =
        makeGradient({thumb0, mixed(thumb0, thumb1, 0.5), thumb1, thumb2, thumb3}, {0.1, 0.1, 0.19, 0.61, 1});

    const UIColor black = UIColor::black();
    const NSShadow inner(black.withAlphaComponent(black.alpha() * 0.98), {-1, -1}, 2);
    const NSShadow lineGlow(glow, {0, 0}, 6);
    const NSShadow thumbShadow(black.withAlphaComponent(0.31), {0, 3}, 3);

    tick.setFill();
    // Drawn before the track, whose opaque fill hides the middle of each tick and leaves a mark on
    // either side.
    for (CGFloat y : {45, 28, 11, 78, 61, 111, 95, 145, 128}) UIBezierPath::rect(CGRect(2, y, 38, 2)).fill();

    track.setFill();
    UIBezierPath::roundedRect(CGRect(18, 5, 6, 150), 2).fill();

    // Out of range, and not a number, the thumb rests at an end.
    CGFloat position = maxY;
    // A NaN fails both comparisons and keeps maxY, just as a value above the range does.
    if (minY <= sliderY && sliderY <= maxY)
        position = sliderY;
    else if (sliderY < minY)
        position = minY;

    context->saveGState();
    // The position is the thumb's top edge, and 13.5 is the distance from there to the local
    // origin: at 50 the origin is at 63.5 and the body covers 50 to 78.
    context->translateBy(21, position + 13.5);

    const UIBezierPath body = UIBezierPath::roundedRect(CGRect(-20, -13.5, 40, 28), 4);
    fillGradientWithShadow(*context, body, thumbGradient, {0, 14.5}, {0, -13.5}, thumbShadow, scale);

    fillWithShadow(*context, UIBezierPath::rect(CGRect(-16, -1.5, 32, 3)), glow, lineGlow, scale);

    const UIBezierPath veilPath = UIBezierPath::roundedRect(CGRect(-20, -13.5, 40, 28), 4);
    // Painted after the glowing line, so the faint black darkens body and line alike.
    fillWithShadow(*context, veilPath, veil, thumbShadow, scale);
    // Comes last, because a later fill would cover the shading along the inside of the edge.
    drawInnerShadow(*context, veilPath, inner, scale);

    context->restoreGState();
}
