#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// The nine-segment level meter, segment k lit above a level of k / 10 (canvas 30 x 110).
class VUMeterStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawVUMeter(const CGRect& frame, ResizingBehavior resizing, CGFloat knobValue);
};
