/*
 * Measures a range in steps of its start's timescale.
 */
#include "CMTimeRange.h"

CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end) {
    if (!start.isValid() || !end.isValid()) return kCMTimeRangeInvalid;
    const CMTime endOnScale = CMTimeConvertScale(end, start.timescale);
    if (!endOnScale.isValid() || endOnScale.value < start.value) return kCMTimeRangeInvalid;
    // From 1/2 to 3/1: 6/2 less 1/2 lasts 5/2.
    return CMTimeRange{start, CMTimeMake(endOnScale.value - start.value, start.timescale)};
}
