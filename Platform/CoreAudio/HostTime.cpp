#include "HostTime.h"

#include <chrono>
#include <cmath>

uint64_t AudioGetCurrentHostTime() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

double AudioConvertHostTimeToSeconds(uint64_t hostTime) { return double(hostTime) * 1e-9; }

uint64_t AudioConvertSecondsToHostTime(double seconds) {
    if (!(seconds > 0)) return 0;
    double ticks = std::round(seconds * 1e9);
    return ticks >= 1.8e19 ? UINT64_MAX : uint64_t(ticks);
}
