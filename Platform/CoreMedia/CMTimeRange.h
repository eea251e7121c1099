#pragma once

#include "CMTime.h"

// A stretch of time: a start and a duration.
struct CMTimeRange {
    CMTime start;
    CMTime duration;

    constexpr bool isValid() const { return start.isValid() && duration.isValid() && duration.value >= 0; }
    constexpr bool operator==(const CMTimeRange&) const = default;
};

inline constexpr CMTimeRange kCMTimeRangeInvalid = CMTimeRange{};

// From start up to end (the duration on the start's timescale); invalid when either time is, or when the
// end lies before the start.
CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end);
