#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// The flat rotary knob: a dark disc with a glowing indicator bar turned through 240 degrees (canvas 130 x 132).
class FlatKnobStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawFlatKnob(const CGRect& frame, ResizingBehavior resizing, CGFloat knobValue);
};
