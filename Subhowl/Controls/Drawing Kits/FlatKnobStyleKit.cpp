#include "FlatKnobStyleKit.h"

#include <numbers>

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

void FlatKnobStyleKit::drawFlatKnob(const CGRect& frame, ResizingBehavior resizing, CGFloat knobValue) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {130, 132});
    const CGFloat scale = canvas.shadowScale();

    const UIColor indicator(0.855, 0.914, 0.918, 1);
    const UIColor body = UIColor::white(0.169, 1);
    const NSShadow smallGlow(indicator.withAlphaComponent(indicator.alpha() * 0.5), {0, 0}, 8);
    const NSShadow largeGlow(indicator.withAlphaComponent(0.5), {0, 0}, 11);

    // The whole knob sits one point lower than its canvas coordinates.
    context->saveGState();
    context->translateBy(0, 1);

    body.setFill();
    UIBezierPath::ovalIn(CGRect(13, 13, 102, 102)).fill();

    drawGroupWithShadow(*context, largeGlow, scale, [&] {
        // 0 points to the lower left, 0.5 straight up, 1 to the lower right; values outside 0...1 are not limited.
        context->saveGState();
        context->translateBy(64, 64);
        context->rotate((240 + 240 * knobValue) * std::numbers::pi / 180);
        fillWithShadow(*context, UIBezierPath::rect(CGRect(-3.42, -53.11, 6.95, 35.8)), indicator, smallGlow, scale);
        context->restoreGState();
    });

    context->restoreGState();
}
