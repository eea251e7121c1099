/*
 * Converts times to seconds or another timescale, passing invalidity on.
 */
#include "CMTime.h"

#include <cmath>
#include <limits>

double CMTimeGetSeconds(CMTime time) {
    if (!time.isValid()) return std::numeric_limits<double>::quiet_NaN();
    return double(time.value) / double(time.timescale);
}

CMTime CMTimeConvertScale(CMTime time, int32_t timescale) {
    if (!time.isValid() || timescale <= 0) return kCMTimeInvalid;
    if (time.timescale == timescale) return time;
    // Halves round away from zero: 1/2 becomes 1/1 on timescale 1.
    const long double value = (long double)time.value * timescale / time.timescale;
    // Keeps llround within int64_t.
    if (!(std::fabs(value) < 9.2e18L)) return kCMTimeInvalid;
    return CMTimeMake(int64_t(std::llround(value)), timescale);
}
