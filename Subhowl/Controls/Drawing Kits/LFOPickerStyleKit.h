#pragma once

#include "CGGeometry.h"

// Four waveform icons in a row (sine, square, rising ramp, falling ramp), laid out relative to the frame and drawn
// straight into the current context; fraction 0...1 lights one by band.
class LFOPickerStyleKit {
public:
    static void drawLFOWaveformPicker(const CGRect& frame, CGFloat fraction);
};
