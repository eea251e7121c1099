#pragma once

#include <algorithm>

// A range of values that includes both bounds (lowerBound <= upperBound).
template <typename T>
struct ClosedRange {
    T lowerBound;
    T upperBound;

    constexpr bool contains(T value) const { return value >= lowerBound && value <= upperBound; }
    // min(max(value, lowerBound), upperBound); a value that is not a number gives the lower bound.
    constexpr T clamp(T value) const { return !(value > lowerBound) ? lowerBound : std::min(value, upperBound); }
    constexpr bool operator==(const ClosedRange&) const = default;
};
