#include "BuiltInLowPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr std::array<BuiltInParameter, 2> kParameters{{
    {BuiltInLowPass::CutoffFrequency, "cutoff frequency", "Hz", 10.0f, 22050.0f, 6900.0f},
    {BuiltInLowPass::Resonance, "resonance", "dB", -20.0f, 40.0f, 0.0f},
}};

// The filter's own cutoff stays just below half the rate: at exactly half the poles would sit on the unit circle.
constexpr double kHighestCutoffRatio = 0.49;
// Filter state this small is silence; flushing it keeps long decays out of the slow subnormal range.
constexpr double kSilence = 1e-30;

}  // namespace

BuiltInLowPass::BuiltInLowPass() : BuiltInEffect(kParameters) {}

float BuiltInLowPass::clampValue(const BuiltInParameter& info, float value) const noexcept {
    const float clamped = BuiltInEffect::clampValue(info, value);
    if (info.id != CutoffFrequency || sampleRate() <= 0) return clamped;
    return std::min(clamped, static_cast<float>(sampleRate() * 0.5));
}

void BuiltInLowPass::allocate() {
    states_.assign(channelCount(), State{});
    updateCoefficients();
}

void BuiltInLowPass::reset() noexcept {
    std::fill(states_.begin(), states_.end(), State{});
}

void BuiltInLowPass::updateCoefficients() noexcept {
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    const double cutoff = std::min<double>(value(0), rate * kHighestCutoffRatio);
    const double q = std::pow(10.0, value(1) / 20.0);
    const double g = std::tan(std::numbers::pi * cutoff / rate);
    const double k = 1.0 / q;
    coefficients_.a1 = 1.0 / (1.0 + g * (g + k));
    coefficients_.a2 = g * coefficients_.a1;
    coefficients_.a3 = g * coefficients_.a2;
}

bool BuiltInLowPass::isAtRest() const noexcept {
    for (const State& s : states_)
        if (s.ic1 != 0 || s.ic2 != 0) return false;
    return !states_.empty();
}

void BuiltInLowPass::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (states_.empty()) return;
    if (takeParameterChange()) updateCoefficients();
    const Coefficients c = coefficients_;
    for (std::size_t ch = 0; ch < states_.size(); ++ch) {
        const float* in = input[ch];
        float* out = output[ch];
        State s = states_[ch];
        for (uint32_t i = 0; i < frameCount; ++i) {
            const double v3 = double(in[i]) - s.ic2;
            const double v1 = c.a1 * s.ic1 + c.a2 * v3;
            const double v2 = s.ic2 + c.a2 * s.ic1 + c.a3 * v3;
            s.ic1 = 2.0 * v1 - s.ic1;
            s.ic2 = 2.0 * v2 - s.ic2;
            out[i] = static_cast<float>(v2);
        }
        if (std::abs(s.ic1) < kSilence) s.ic1 = 0;
        if (std::abs(s.ic2) < kSilence) s.ic2 = 0;
        if (!std::isfinite(s.ic1) || !std::isfinite(s.ic2)) s = State{};
        states_[ch] = s;
    }
}
