/*
 * Implements the high-pass as coefficients for the state variable filter of its base class,
 * derived from cutoff, rate and resonance.
 */
#include "BuiltInHighPass.h"

#include <array>
#include <cmath>
#include <numbers>

const std::array<BuiltInParameter, 2> BuiltInHighPass::kParameters{{
    {BuiltInHighPass::CutoffFrequency, "cutoff frequency", "Hz", 10.0f, 22050.0f, 6900.0f},
    {BuiltInHighPass::Resonance, "resonance", "dB", -20.0f, 40.0f, 0.0f},
}};

BuiltInHighPass::BuiltInHighPass() : BuiltInStateVariableEffect(kParameters) {}

BuiltInStateVariableEffect::Design BuiltInHighPass::design(double cutoff, double rate) const noexcept {
    // value takes the table index, not the id. The gain at the cutoff is 1/k: 20 dB gives k = 0.1,
    // 0 dB gives 1.
    const double k = 1.0 / std::pow(10.0, value(1) / 20.0);
    // High = input - k band - low.
    return {std::tan(std::numbers::pi * cutoff / rate), k, 1.0, -k, -1.0};
}
