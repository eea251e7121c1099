/*
 * Turns the cutoff and the resonance into coefficients for the state-variable filter of the base
 * class, which does the filtering.
 */
#include "BuiltInLowPass.h"

#include <array>
#include <cmath>
#include <numbers>

const std::array<BuiltInParameter, 2> BuiltInLowPass::kParameters{{
    {BuiltInLowPass::CutoffFrequency, "cutoff frequency", "Hz", 10.0f, 22050.0f, 6900.0f},
    {BuiltInLowPass::Resonance, "resonance", "dB", -20.0f, 40.0f, 0.0f},
}};

BuiltInLowPass::BuiltInLowPass() : BuiltInStateVariableEffect(kParameters) {}

BuiltInStateVariableEffect::Design BuiltInLowPass::design(double cutoff, double rate) const noexcept {
    // 20 dB gives q = 10 and damping 0.1.
    const double q = std::pow(10.0, value(1) / 20.0);
    return {std::tan(std::numbers::pi * cutoff / rate), 1.0 / q, 0.0, 0.0, 1.0};
}
