#pragma once

#include "CGGeometry.h"

// A colour in the device RGB space, components 0...1, not premultiplied.
struct CGColor {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;

    CGColor copyWithAlpha(CGFloat a) const { return {red, green, blue, a}; }
    bool operator==(const CGColor&) const = default;
};
