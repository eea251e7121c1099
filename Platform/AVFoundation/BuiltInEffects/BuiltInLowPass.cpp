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
    const double w0 = 2.0 * std::numbers::pi * cutoff / rate;
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    coefficients_.b0 = (1.0 - cosW) * 0.5 / a0;
    coefficients_.b1 = (1.0 - cosW) / a0;
    coefficients_.b2 = coefficients_.b0;
    coefficients_.a1 = -2.0 * cosW / a0;
    coefficients_.a2 = (1.0 - alpha) / a0;
}

void BuiltInLowPass::process(const float* const* input, float* const* output, uint32_t frameCount) noexcept {
    if (states_.empty()) return;
    if (takeParameterChange()) updateCoefficients();
    const Coefficients c = coefficients_;
    for (std::size_t ch = 0; ch < states_.size(); ++ch) {
        const float* in = input[ch];
        float* out = output[ch];
        State s = states_[ch];
        // Transposed direct form II in double precision: low cutoffs with high resonance stay accurate.
        for (uint32_t i = 0; i < frameCount; ++i) {
            const double x = in[i];
            const double y = c.b0 * x + s.s1;
            s.s1 = c.b1 * x - c.a1 * y + s.s2;
            s.s2 = c.b2 * x - c.a2 * y;
            out[i] = static_cast<float>(y);
        }
        if (std::abs(s.s1) < kSilence) s.s1 = 0;
        if (std::abs(s.s2) < kSilence) s.s2 = 0;
        if (!std::isfinite(s.s1) || !std::isfinite(s.s2)) s = State{};
        states_[ch] = s;
    }
}
