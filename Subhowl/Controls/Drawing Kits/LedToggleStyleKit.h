#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"
#include "UIColor.h"

// An LED bar: the caller's colour when off, glowing white when on (canvas 33 x 24).
class LedToggleStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawLedButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled, const UIColor& offColor);
};
