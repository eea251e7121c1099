/*
 * Draws three adjoining segments on a 109 x 37 canvas, then the arrows over them. The selection
 * changes only a segment's fill; the arrows keep one colour. All arrows share one helper, which
 * places and turns a small triangle.
 */
#include "ArpDirectionStyleKit.h"

#include <numbers>

#include "StyleKitCanvas.h"
#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIGraphics.h"

namespace {
// Fills before stroking, so the black outline stays whole on top of the fill.
void drawSegment(const CGRect& rect, bool selected) {
    const UIColor selectedColor(0.306, 0.306, 0.325, 1);
    const UIColor normal = UIColor::white(0.2, 1);
    UIBezierPath path = UIBezierPath::roundedRect(rect, 1);
    (selected ? selectedColor : normal).setFill();
    path.fill();
    UIColor::black().setStroke();
    path.setLineWidth(1);
    path.stroke();
}

// Moves the origin to the given point, then turns, so the corners are in the arrow's own
// coordinates. The fill colour is the caller's, and the restored state keeps one arrow's turn out
// of the next.
void drawArrow(CGContext& context, CGPoint at, CGFloat angle, CGPoint a, CGPoint b, CGPoint c) {
    context.saveGState();
    context.translateBy(at.x, at.y);
    context.rotate(angle);
    UIBezierPath path;
    path.move(a);
    path.addLine(b);
    path.addLine(c);
    path.close();
    path.fill();
    context.restoreGState();
}
}  // namespace

void ArpDirectionStyleKit::drawArpDirectionButton(const CGRect& frame, ResizingBehavior resizing,
                                                  CGFloat directionSelected) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {109, 37});

    // The comparisons are exact, so 0.5 lights no segment. Neighbours share the edges at 35.5 and
    // 70.5, where their outlines fall together into one line.
    drawSegment(CGRect(0.5, 2, 35, 29), directionSelected == 0);
    drawSegment(CGRect(70.5, 2, 35, 29), directionSelected == 2);
    drawSegment(CGRect(35.5, 2, 35, 29), directionSelected == 1);

    constexpr CGFloat pi = std::numbers::pi;
    UIColor::white(0.855, 1).setFill();
    // Right segment: down.
    drawArrow(*context, {88, 26.5}, -pi / 2, {12.5, -5}, {5.5, 0.5}, {12.5, 6});
    // Middle segment: up, then down.
    drawArrow(*context, {49.62, 4}, pi / 2, {10.8, -5.38}, {3.8, 0.12}, {10.8, 5.62});
    // The quarter turn maps (x, y) to (y, -x): the tip (5.5, 0.5) lands at (56.5, 25) and the base
    // at height 18, so the arrow points down.
    drawArrow(*context, {56, 30.5}, -pi / 2, {12.5, -5}, {5.5, 0.5}, {12.5, 6});
    // Left segment: up.
    drawArrow(*context, {18.12, 9}, pi / 2, {10.8, -5.38}, {3.8, 0.12}, {10.8, 5.62});
}
