/*
 * Blends two colours component by component.
 */
#include "UIColorMixing.h"

UIColor mixed(const UIColor& color, const UIColor& other, CGFloat fraction) {
    CGFloat r1 = 1, g1 = 1, b1 = 1, a1 = 1;
    CGFloat r2 = 1, g2 = 1, b2 = 1, a2 = 1;
    // Resets all four, so a failed read cannot leave a partial result.
    if (!color.getRed(&r1, &g1, &b1, &a1)) r1 = g1 = b1 = a1 = 1;
    if (!other.getRed(&r2, &g2, &b2, &a2)) r2 = g2 = b2 = a2 = 1;
    // Not clamped: 0.25 between 0 and 1 gives 0.25, and a fraction outside 0 to 1 extrapolates.
    auto mix = [fraction](CGFloat a, CGFloat b) { return (1 - fraction) * a + fraction * b; };
    return UIColor(mix(r1, r2), mix(g1, g2), mix(b1, b2), mix(a1, a2));
}
