#pragma once

#include "SampleBuffer.h"

namespace SonorixCore {

// A sample buffer with the key and velocity ranges of the full key map.
struct RangedSampleBuffer : SampleBuffer {
    int minimumNoteNumber = 0;
    int maximumNoteNumber = 0;
    int minimumVelocity = 0;
    int maximumVelocity = 0;
};

} // namespace SonorixCore
