/*
 * Scales a canvas by the chosen rule and centres the result in the target.
 */
#include "ResizingBehavior.h"

#include <algorithm>
#include <cmath>

CGRect ResizingBehavior::apply(const CGRect& rect, const CGRect& target) const {
    if (rect == target || target == CGRect::zero()) return rect;

    CGFloat sx = std::abs(target.width() / rect.width());
    CGFloat sy = std::abs(target.height() / rect.height());
    // For a 35 x 25 canvas in a 70 x 100 target the factors are 2 and 4: fit gives 70 x 50, fill
    // 140 x 100, overhanging 35 on either side.
    switch (value_) {
    case uniformFit: sx = sy = std::min(sx, sy); break;
    case uniformFill: sx = sy = std::max(sx, sy); break;
    case freeScale: break;
    case noScale: sx = sy = 1; break;
    }

    CGRect result = rect.standardized();
    result.size.width *= sx;
    result.size.height *= sy;
    result.origin.x = target.minX() + (target.width() - result.size.width) / 2;
    result.origin.y = target.minY() + (target.height() - result.size.height) / 2;
    return result;
}
