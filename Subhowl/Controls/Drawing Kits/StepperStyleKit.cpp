/*
 * Paints three adjoining boxes in canvas coordinates, which StyleKitCanvas maps onto the frame
 * until the function returns. The boxes go first, then the value text, then the two arrows, so
 * later steps lie on top. With no current context nothing is drawn.
 */
#include "StepperStyleKit.h"

#include <numbers>

#include "StyleKitCanvas.h"
#include "StyleKitDrawing.h"
#include "UIGraphics.h"

using namespace StyleKitDrawing;

namespace {
void fillAndOutline(const CGRect& rect, const UIColor& fill) {
    UIBezierPath path = UIBezierPath::roundedRect(rect, 1);
    fill.setFill();
    path.fill();
    UIColor::black().setStroke();
    path.setLineWidth(1);
    path.stroke();
}

// A left-pointing arrow with its tip 3.5 points left of the origin.
UIBezierPath arrow() {
    UIBezierPath path;
    path.move({3.5, -5.33});
    path.addLine({-3.5, 0});
    path.addLine({3.5, 5.33});
    path.close();
    return path;
}
}  // namespace

void StepperStyleKit::drawStepper(const CGRect& frame, ResizingBehavior resizing, CGFloat valuePressed,
                                  const std::string& text) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {109, 37});

    const UIColor pressed(0.369, 0.369, 0.388, 1);
    const UIColor button(0.243, 0.243, 0.263, 1);
    const UIColor box = UIColor::white(0.2, 1);
    const UIColor ink = UIColor::white(0.855, 1);

    // Compared exactly: a value other than 1 or 2 leaves both buttons unlit.
    fillAndOutline(CGRect(0.5, 2, 35, 31), valuePressed == 1 ? pressed : button);
    fillAndOutline(CGRect(70.5, 2, 35, 31), valuePressed == 2 ? pressed : button);
    // Painted after the buttons, so its outline covers theirs along the shared edges at x = 35.5
    // and 70.5.
    const CGRect boxRect(35.5, 2, 35, 31);
    fillAndOutline(boxRect, box);

    drawCentredText(*context, text, boxRect, font("AvenirNextCondensed-Regular", UIFont::systemFontSize), ink);

    ink.setFill();
    context->saveGState();
    context->translateBy(89.5, 17.5);
    // Half a turn makes the left-pointing arrow point right, its tip at x = 89.5 + 3.5 = 93.
    context->rotate(-std::numbers::pi);
    arrow().fill();
    context->restoreGState();

    context->saveGState();
    context->translateBy(17, 17.5);
    arrow().fill();
    context->restoreGState();
}
