#include "BuiltInHighShelf.h"

#include <array>
#include <cmath>
#include <numbers>

const std::array<BuiltInParameter, 2> BuiltInHighShelf::kParameters{{
    {BuiltInHighShelf::CutoffFrequency, "cutoff frequency", "Hz", 10.0f, 22050.0f, 10000.0f},
    {BuiltInHighShelf::Gain, "gain", "dB", -40.0f, 40.0f, 0.0f},
}};

BuiltInHighShelf::BuiltInHighShelf() : BuiltInStateVariableEffect(kParameters) {}

BuiltInStateVariableEffect::Design BuiltInHighShelf::design(double cutoff, double rate) const noexcept {
    // The low shelf's mirror: the full gain A^2 above the cutoff, unity below, half the gain at the cutoff.
    const double A = std::pow(10.0, value(1) / 40.0);
    const double k = std::numbers::sqrt2;
    return {std::tan(std::numbers::pi * cutoff / rate) * std::sqrt(A), k, A * A, k * (1.0 - A) * A, 1.0 - A * A};
}
