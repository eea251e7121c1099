#pragma once

#include <optional>

#include "UIColor.h"

// A shadow's description: colour, offset and blur radius in points. Default: black at one third alpha, no
// offset, no blur, as the platform's.
struct NSShadow {
    std::optional<UIColor> shadowColor = UIColor::white(0, 1.0 / 3.0);
    CGSize shadowOffset{};
    CGFloat shadowBlurRadius = 0;

    NSShadow() = default;
    NSShadow(UIColor color, CGSize offset, CGFloat blurRadius)
        : shadowColor(color), shadowOffset(offset), shadowBlurRadius(blurRadius) {}
};
