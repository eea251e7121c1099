#pragma once

#include <cstdint>
#include <optional>

// How the amplitude tracker turns one render call into a level.
enum class AmplitudeTrackingMode : int32_t {
    rms = 0,     // the running RMS at the call's last frame
    maxRMS = 1,  // the largest running RMS of the call
    peak = 2,    // the largest absolute sample of the call
};

// The mode of a raw value; none for a value that names no mode.
inline std::optional<AmplitudeTrackingMode> amplitudeTrackingMode(int32_t rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return AmplitudeTrackingMode(rawValue);
}
