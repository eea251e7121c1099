#include "BuiltInLowShelf.h"

#include <array>
#include <cmath>
#include <numbers>

const std::array<BuiltInParameter, 2> BuiltInLowShelf::kParameters{{
    {BuiltInLowShelf::CutoffFrequency, "cutoff frequency", "Hz", 10.0f, 22050.0f, 80.0f},
    {BuiltInLowShelf::Gain, "gain", "dB", -40.0f, 40.0f, 0.0f},
}};

BuiltInLowShelf::BuiltInLowShelf() : BuiltInStateVariableEffect(kParameters) {}

BuiltInStateVariableEffect::Design BuiltInLowShelf::design(double cutoff, double rate) const noexcept {
    // A is the square root of the shelf's linear gain; the cutoff scaled by 1 / sqrt(A) puts the half-gain point
    // on the cutoff. Q = 1 / sqrt(2): no overshoot at either side.
    const double A = std::pow(10.0, value(1) / 40.0);
    const double k = std::numbers::sqrt2;
    return {std::tan(std::numbers::pi * cutoff / rate) / std::sqrt(A), k, 1.0, k * (A - 1.0), A * A - 1.0};
}
