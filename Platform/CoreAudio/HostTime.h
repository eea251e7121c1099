#pragma once

#include <cstdint>

// Host time: monotonic nanoseconds (one tick per nanosecond).
uint64_t AudioGetCurrentHostTime();
double AudioConvertHostTimeToSeconds(uint64_t hostTime);
uint64_t AudioConvertSecondsToHostTime(double seconds);
