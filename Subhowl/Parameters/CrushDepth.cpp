/*
 * Converts between the four crush depths, their raw numbers and the float the parameter carries.
 * fromValue() searches through value(), so both directions share one set of numbers.
 */
#include "CrushDepth.h"

#include <cmath>

std::optional<CrushDepth> CrushDepth::fromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return CrushDepth(static_cast<Case>(rawValue));
}

const std::array<CrushDepth, 4>& CrushDepth::allCases() {
    static constexpr std::array<CrushDepth, 4> cases{bits16, bits12, bits8, bits6};
    return cases;
}

float CrushDepth::value() const {
    switch (case_) {
    case bits16: return 0.0f;
    case bits12: return 0.7f;
    case bits8: return 0.8f;
    case bits6: return 0.9f;
    }
    return 0.0f;
}

std::optional<CrushDepth> CrushDepth::fromValue(float value) {
    // Dividing a whole number by 10 gives the same float as the literals in value(), so exact
    // comparison works: 0.74 becomes 0.7 and bits12, while 0.3 matches nothing.
    float rounded = std::round(value * 10.0f) / 10.0f;
    for (CrushDepth depth : {CrushDepth(bits6), CrushDepth(bits8), CrushDepth(bits12), CrushDepth(bits16)})
        if (rounded == depth.value()) return depth;
    return std::nullopt;
}
