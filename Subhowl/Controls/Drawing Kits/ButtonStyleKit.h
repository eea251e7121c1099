#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// A round button whose mark glows orange when on (canvas 34 x 34).
class ButtonStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawRoundButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled);
};
