/*
 * Paints a knob from back to front on a 124 x 124 canvas: a black base, a rim, a face with drop
 * and inner shadows, and last the indicator bar turned to the value. The three discs share the
 * centre (64, 64), which is also the pivot of the bar.
 */
#include "KnobStyleKit2.h"

#include <numbers>

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIColorMixing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void KnobStyleKit2::drawFMKnob(const CGRect& frame, ResizingBehavior resizing, CGFloat knobValue) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {124, 124});
    const CGFloat scale = canvas.shadowScale();

    const UIColor black(0, 0, 0, 1);
    const UIColor indicator(0.855, 0.914, 0.918, 1);
    const UIColor dark(0.18, 0.18, 0.192, 1);
    const UIColor light(0.498, 0.498, 0.51, 1);
    const UIColor darkest(0.141, 0.141, 0.161, 1);

    const CGGradient faceGradient = makeGradient(
        {dark, mixed(dark, darkest, 0.5), darkest, mixed(darkest, light, 0.5), light}, {0, 0.23, 0.41, 0.73, 1});
    const CGGradient rimGradient = makeGradient({darkest, dark, light}, {0, 0.51, 1});

    const NSShadow drop(black.withAlphaComponent(0.46), {2, 8}, 5);
    const NSShadow inner(light.withAlphaComponent(light.alpha() * 0.41), {0, 10}, 5);
    const NSShadow glow(indicator, {0, 0}, 8);

    context->saveGState();

    black.setFill();
    UIBezierPath::ovalIn(CGRect(4, 4, 120, 120)).fill();

    // The gradient runs from the bottom up, so the darkest colour is at the bottom and the rim
    // looks lit from above. The face below follows the same direction.
    fillGradient(*context, UIBezierPath::ovalIn(CGRect(13, 13, 102, 102)), rimGradient, {64, 115}, {64, 13});

    fillGradientWithShadow(*context, UIBezierPath::ovalIn(CGRect(19, 19, 90, 90)), faceGradient, {64, 109}, {64, 19},
                           drop, scale, &inner);

    context->saveGState();
    context->translateBy(64, 64);
    // The unturned bar points straight up. A value of 0 gives 240 degrees, lower left; 0.5 gives
    // 360, straight up; 1 gives 480, the same as 120, lower right. Values are not limited: 1.5
    // gives 600, which looks like 0.
    context->rotate((240 + 240 * knobValue) * std::numbers::pi / 180);
    fillWithShadow(*context, UIBezierPath::rect(CGRect(-3, -45, 6, 35)), indicator, glow, scale);
    context->restoreGState();

    context->restoreGState();
}
