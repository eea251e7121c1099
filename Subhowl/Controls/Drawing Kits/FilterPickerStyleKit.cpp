/*
 * Strokes three response curves on a 42 x 165 canvas, one below the other. Each goes through the
 * same helper, which picks the lit or the grey colour from an exact comparison with the control
 * value, so 0 or 1.5 leaves all three grey.
 */
#include "FilterPickerStyleKit.h"

#include "StyleKitCanvas.h"
#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIGraphics.h"

namespace {
// Width and cap are stored in the path itself, hence the non-const reference. The round caps reach
// 1.25 units, half the line width, past the open ends.
void strokeIcon(UIBezierPath& path, bool selected) {
    const UIColor selectedColor(0.537, 0.898, 0.976, 1);
    const UIColor normal = UIColor::white(0.333, 1);
    (selected ? selectedColor : normal).setStroke();
    path.setLineWidth(2.5);
    path.setLineCapStyle(CGLineCap::round);
    path.stroke();
}

// The first point must open the path with a move, since a line needs a current point to start
// from. An empty list gives an empty path.
UIBezierPath polyline(std::initializer_list<CGPoint> points) {
    UIBezierPath path;
    bool first = true;
    for (CGPoint p : points) {
        if (first)
            path.move(p);
        else
            path.addLine(p);
        first = false;
    }
    return path;
}
}  // namespace

void FilterPickerStyleKit::drawFilterIcons(const CGRect& frame, ResizingBehavior resizing, CGFloat controlValue) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const StyleKitCanvas canvas(*context, frame, resizing, {42, 165});

    // Low-pass: level, then falling.
    UIBezierPath lowPass = polyline({{10, 32}, {10, 16}, {20.34, 16}, {32, 32}});
    strokeIcon(lowPass, controlValue == 1);

    // High-pass: rising, then level.
    UIBezierPath highPass = polyline({{10, 91}, {21.66, 75}, {32, 75}, {32, 91}});
    strokeIcon(highPass, controlValue == 2);

    // Band-pass: a peak.
    UIBezierPath bandPass;
    // Built as two halves that meet at the peak (20.5, 127): first down the right side, then from
    // the far left up to the peak. Control points level with the curve ends make the peak and the
    // feet run out flat.
    bandPass.move({20.5, 127});
    bandPass.addCurve({30.76, 143}, {28.72, 127}, {24.58, 143});
    bandPass.addLine({31.78, 143});
    bandPass.addLine({35, 143});
    bandPass.move({6, 143});
    bandPass.addLine({9.22, 143});
    bandPass.addLine({10.24, 143});
    bandPass.addCurve({20.5, 127}, {16.42, 143}, {12.28, 127});
    strokeIcon(bandPass, controlValue == 3);
}
