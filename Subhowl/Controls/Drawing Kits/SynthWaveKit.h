#pragma once

#include "CGGeometry.h"

// Four waveform icons in a grid at fixed coordinates (sine, square, triangle, sawtooth), drawn straight into the
// current context; controlValue 1 to 4 lights one.
class SynthWaveKit {
public:
    static void drawSynthWavePicker(CGFloat controlValue);
};
