#pragma once

#include "AURenderEvent.h"

#include <cstdint>

// One timed parameter change of an automation: reach `value` at timeline position `sampleTime` (or as soon as the
// automation runs, for AUEventSampleTimeImmediate), over `rampDuration` frames (0: a jump).
struct AutomationPoint {
    AUParameterAddress address = 0;
    AUValue value = 0;
    AUEventSampleTime sampleTime = 0;
    AUEventSampleTime anchorTime = 0;  // carried with the point, not used for scheduling
    AUAudioFrameCount rampDuration = 0;
    bool triggered = false;  // handed to the unit; never handed again
};
