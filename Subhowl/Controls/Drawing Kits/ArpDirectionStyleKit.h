#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// Three direction segments (up, up and down, down); directionSelected 0, 1 or 2 lights one (canvas 109 x 37).
class ArpDirectionStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawArpDirectionButton(const CGRect& frame, ResizingBehavior resizing, CGFloat directionSelected);
};
