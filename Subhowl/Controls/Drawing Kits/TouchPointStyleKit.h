#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// The marker drawn where a pad is touched (canvas 40 x 57).
class TouchPointStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawTouchPoint(const CGRect& frame, ResizingBehavior resizing);
};
