#pragma once

#include "SXParameterRampBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// A kernel's ramp duration as its ramp-duration address carries it: seconds in, whole samples at the rate
// truncated to whole hertz (never negative); read back in whole seconds.
namespace SXRampDuration {

inline int64_t samples(double sampleRate, float seconds) {
    const double value = std::trunc(double(float(std::trunc(sampleRate)) * seconds));
    return std::isfinite(value) ? std::max<int64_t>(int64_t(std::clamp(value, -9e18, 9e18)), 0) : 0;
}

inline float seconds(double sampleRate, const SXParameterRampBase& ramp) {
    const auto rate = int64_t(std::trunc(sampleRate));
    return rate > 0 ? float(ramp.getDurationInSamples() / rate) : 0.0f;
}

}  // namespace SXRampDuration
