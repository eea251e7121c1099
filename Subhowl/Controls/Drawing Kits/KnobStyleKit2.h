#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// A shaded rotary knob with a rim, a lit face and a glowing indicator (canvas 124 x 124).
class KnobStyleKit2 {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawFMKnob(const CGRect& frame, ResizingBehavior resizing, CGFloat knobValue);
};
