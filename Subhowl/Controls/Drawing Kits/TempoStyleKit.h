#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"
#include <string>

// A value display above a minus (down) and a plus (up) button; valuePressed 1 lights the minus, 2 the plus (canvas 82 x 77).
class TempoStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawTempoStepper(const CGRect& frame, ResizingBehavior resizing, CGFloat valuePressed, const std::string& text);
};
