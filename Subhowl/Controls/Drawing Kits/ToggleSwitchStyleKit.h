#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// A sliding switch: a round knob left (off) or right (on) of a dark track (canvas 60 x 31).
class ToggleSwitchStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawToggleSwitch(const CGRect& frame, ResizingBehavior resizing, bool isToggled);
};
