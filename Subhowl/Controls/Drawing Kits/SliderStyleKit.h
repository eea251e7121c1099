#pragma once

#include "CGGeometry.h"
#include "ResizingBehavior.h"

// The vertical fader: tick bars, a track and a thumb whose top edge sits at sliderY, held within minY...maxY.
// Canvas 42 x 160.
class SliderStyleKit {
public:
    using ResizingBehavior = ::ResizingBehavior;

    static void drawVerticalSlider(const CGRect& frame, ResizingBehavior resizing, CGFloat sliderY, CGFloat minY,
                                   CGFloat maxY);
};
