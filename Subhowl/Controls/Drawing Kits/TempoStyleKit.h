#pragma once

#include <string>

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// A value display above a minus (down) and a plus (up) button; valuePressed 1 lights the minus, 2 the plus.
// Canvas 82 x 77.
class TempoStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawTempoStepper(const CGRect& frame, ResizingBehavior resizing, CGFloat valuePressed,
                                 const std::string& text);
};
