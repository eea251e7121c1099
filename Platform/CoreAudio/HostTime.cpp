#include "HostTime.h"

#include "MachTime.h"

#include <cmath>

// One host clock for the whole process, so that a clock injected by a test governs render times too.
uint64_t AudioGetCurrentHostTime() { return mach_absolute_time(); }

double AudioConvertHostTimeToSeconds(uint64_t hostTime) { return double(hostTime) * 1e-9; }

uint64_t AudioConvertSecondsToHostTime(double seconds) {
    if (!(seconds > 0)) return 0;
    double ticks = std::round(seconds * 1e9);
    return ticks >= 1.8e19 ? UINT64_MAX : uint64_t(ticks);
}
