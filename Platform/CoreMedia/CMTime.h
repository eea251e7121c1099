#pragma once

#include <cstdint>

// A rational time: value / timescale seconds. Invalid unless made with a positive timescale.
struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static constexpr uint32_t kValid = 1;
    constexpr bool isValid() const { return (flags & kValid) != 0 && timescale > 0; }
    constexpr bool operator==(const CMTime&) const = default;
};

constexpr CMTime CMTimeMake(int64_t value, int32_t timescale) {
    return CMTime{value, timescale, timescale > 0 ? CMTime::kValid : 0u, 0};
}
inline constexpr CMTime kCMTimeZero = CMTimeMake(0, 1);
inline constexpr CMTime kCMTimeInvalid = CMTime{};

// The time in seconds; NaN for an invalid time.
double CMTimeGetSeconds(CMTime time);
// The same time on another timescale, rounded to the nearest step.
CMTime CMTimeConvertScale(CMTime time, int32_t timescale);
