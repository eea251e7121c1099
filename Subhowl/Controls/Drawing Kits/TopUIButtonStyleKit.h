#pragma once

#include <string>

#include "CGGeometry.h"
#include "ResizingBehavior.h"
#include "UIColor.h"

// A labelled rounded button, its body the caller's colour when on (canvas 70 x 34).
class TopUIButtonStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawUIButton(const CGRect& frame, ResizingBehavior resizing, bool isOn, const std::string& text,
                             CGFloat textSize, const UIColor& onColor);
};
