#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// A raised key whose slot lights up when on (canvas 35 x 25).
class ArpButtonStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawArpButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled);
};
