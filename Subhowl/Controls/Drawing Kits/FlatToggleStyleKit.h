#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"
#include "UIColor.h"

// A flat round lamp: the caller's colour when off, pale green when on (canvas 35 x 35).
class FlatToggleStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawRoundButton(const CGRect& frame, ResizingBehavior resizing, bool isToggled,
                                const UIColor& offColor);
};
