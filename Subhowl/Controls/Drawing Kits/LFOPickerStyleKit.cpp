/*
 * Places four icons by fractions of a group rectangle derived from the frame, so the row stretches
 * with the frame instead of using a fixed canvas. The fraction is first turned into one icon, and
 * each path is then stroked in the lit or the grey colour by comparison with it.
 */
#include "LFOPickerStyleKit.h"

#include <cmath>

#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIGraphics.h"

namespace {
// No path is stroked as none, so that case leaves all four icons grey.
enum class Icon { none, sine, square, risingRamp, fallingRamp };

Icon highlighted(CGFloat fraction) {
    // A NaN fails every comparison and would otherwise fall through to the last icon. Upper limits
    // belong to their band: 0.3 is still sine, 0.31 is square. Negative values also light sine.
    if (std::isnan(fraction) || fraction > 1) return Icon::none;
    if (fraction <= 0.3) return Icon::sine;
    if (fraction <= 0.6) return Icon::square;
    if (fraction <= 0.85) return Icon::risingRamp;
    return Icon::fallingRamp;
}
}  // namespace

void LFOPickerStyleKit::drawLFOWaveformPicker(const CGRect& frame, CGFloat fraction) {
    if (!UIGraphicsGetCurrentContext()) return;

    const UIColor selected(0.455, 0.624, 0.725, 1);
    const UIColor normal = UIColor::white(0.533, 1);

    // Adding 0.5 before floor rounds to the nearest whole unit: a 200 x 40 frame gives a group of
    // 198 x 38, set in by 1 from the frame's top left.
    const CGRect group(frame.minX() + 1, frame.minY() + 1, std::floor((frame.width() - 1) * 0.99492 + 0.5),
                       std::floor((frame.height() - 1) * 0.97436 + 0.5));
    auto at = [&group](CGFloat fx, CGFloat fy) {
        return CGPoint{group.minX() + fx * group.width(), group.minY() + fy * group.height()};
    };
    const Icon lit = highlighted(fraction);
    auto stroke = [&](UIBezierPath& path, Icon icon) {
        (icon == lit ? selected : normal).setStroke();
        path.setLineWidth(2);
        path.stroke();
    };

    UIBezierPath square;
    square.move(at(0.32277, 0.52381));
    square.addLine(at(0.32277, 0.33333));
    square.addLine(at(0.36913, 0.33333));
    square.addLine(at(0.36913, 0.71429));
    square.addLine(at(0.4155, 0.71429));
    square.addLine(at(0.4155, 0.33333));
    square.addLine(at(0.46186, 0.33333));
    square.addLine(at(0.46186, 0.52381));
    stroke(square, Icon::square);

    UIBezierPath falling;
    falling.move(at(0.85403, 0.775));
    falling.addLine(at(0.85403, 0.375));
    falling.addLine(at(0.91973, 0.775));
    stroke(falling, Icon::fallingRamp);

    // The upright edge is on the right and the slope returns to the lower left, so the wave climbs
    // from left to right.
    UIBezierPath rising;
    rising.move(at(0.66706, 0.775));
    rising.addLine(at(0.66706, 0.375));
    rising.addLine(at(0.60136, 0.775));
    stroke(rising, Icon::risingRamp);

    UIBezierPath sine;
    sine.move(at(0.05053, 0.52333));
    sine.addCurve(at(0.0758, 0.325), at(0.05053, 0.52333), at(0.04548, 0.325));
    sine.addCurve(at(0.11623, 0.75), at(0.10612, 0.325), at(0.0758, 0.75));
    // The second half mirrors the first and starts from the right; both end in the trough at
    // 0.11623.
    sine.move(at(0.18192, 0.52333));
    sine.addCurve(at(0.15666, 0.325), at(0.18192, 0.52333), at(0.18698, 0.325));
    sine.addCurve(at(0.11623, 0.75), at(0.12634, 0.325), at(0.15666, 0.75));
    stroke(sine, Icon::sine);
}
