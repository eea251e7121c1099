#pragma once

#include <algorithm>

#include "CGGeometry.h"

// Margins inside a rectangle, in points.
struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;

    bool operator==(const UIEdgeInsets&) const = default;
};

// What is left of the rectangle inside the margins; never narrower or shorter than nothing.
inline CGRect UIEdgeInsetsInsetRect(const CGRect& rect, const UIEdgeInsets& insets) {
    const CGRect r = rect.standardized();
    return {r.minX() + insets.left, r.minY() + insets.top,
            std::max<CGFloat>(0, r.width() - insets.left - insets.right),
            std::max<CGFloat>(0, r.height() - insets.top - insets.bottom)};
}
