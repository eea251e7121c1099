#pragma once

#include <string>

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// Minus button, value box and plus button in a row; valuePressed 1 lights the minus, 2 the plus (canvas 109 x 37).
class StepperStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawStepper(const CGRect& frame, ResizingBehavior resizing, CGFloat valuePressed,
                            const std::string& text);
};
