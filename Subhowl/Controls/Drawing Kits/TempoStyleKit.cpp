/*
 * Paints two buttons side by side with a value display above them, in canvas coordinates that
 * StyleKitCanvas maps onto the frame. One left-pointing arrow serves both buttons, moved to its
 * place and turned there. The order matters because fillAndOutline changes the fill colour: the
 * arrows must follow the buttons with the ink set in between.
 */
#include "TempoStyleKit.h"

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
    path.move({3.5, -5.5});
    path.addLine({-3.5, 0});
    path.addLine({3.5, 5.5});
    path.close();
    return path;
}
}  // namespace

void TempoStyleKit::drawTempoStepper(const CGRect& frame, ResizingBehavior resizing, CGFloat valuePressed,
                                     const std::string& text) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {82, 77});

    const UIColor pressed(0.369, 0.369, 0.388, 1);
    const UIColor button(0.306, 0.306, 0.325, 1);
    const UIColor display(0.212, 0.208, 0.216, 1);
    const UIColor ink = UIColor::white(0.855, 1);

    // The left button lights on exactly 1 and the right on exactly 2; other values light neither.
    fillAndOutline(CGRect(3.5, 38.5, 35, 32), valuePressed == 1 ? pressed : button);
    fillAndOutline(CGRect(43.5, 38.5, 35, 32), valuePressed == 2 ? pressed : button);

    ink.setFill();
    // Up on the plus button.
    context->saveGState();
    context->translateBy(61.5, 54.5);
    // Three quarters of a turn back equals a quarter forward, which with y growing downward turns
    // left into up: the tip lands at y = 54.5 - 3.5 = 51.
    context->rotate(-3 * std::numbers::pi / 2);
    arrow().fill();
    context->restoreGState();

    // Down on the minus button.
    context->saveGState();
    context->translateBy(20.5, 55.5);
    // A quarter turn back points the arrow down, its tip at y = 55.5 + 3.5 = 59.
    context->rotate(-std::numbers::pi / 2);
    arrow().fill();
    context->restoreGState();

    const CGRect displayRect(3.5, 0.5, 75, 33);
    fillAndOutline(displayRect, display);
    drawCentredText(*context, text, displayRect, font("AvenirNextCondensed-Regular", 15), ink);
}
