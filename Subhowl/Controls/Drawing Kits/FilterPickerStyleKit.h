#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// Three filter-response icons in a column (low-pass, high-pass, band-pass); controlValue 1, 2 or 3 lights one.
// Canvas 42 x 165.
class FilterPickerStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawFilterIcons(const CGRect& frame, ResizingBehavior resizing, CGFloat controlValue);
};
