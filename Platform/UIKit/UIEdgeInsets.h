#pragma once

#include "CGGeometry.h"

// Margins inside a rectangle, in points.
struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;

    bool operator==(const UIEdgeInsets&) const = default;
};
