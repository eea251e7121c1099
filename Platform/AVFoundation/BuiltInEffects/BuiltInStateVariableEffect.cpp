#include "BuiltInStateVariableEffect.h"

#include <algorithm>
#include <cmath>

namespace {

// The filter's own cutoff stays just below half the rate: at exactly half the poles would sit on the unit circle.
constexpr double kHighestCutoffRatio = 0.49;
// Filter state this small is silence; flushing it keeps long decays out of the slow subnormal range.
constexpr double kSilentFilterState = 1e-30;
constexpr uint32_t kCutoffFrequency = 0;

}  // namespace

float BuiltInStateVariableEffect::clampValue(const BuiltInParameter& info, float value) const noexcept {
    const float clamped = BuiltInEffect::clampValue(info, value);
    if (info.id != kCutoffFrequency || sampleRate() <= 0) return clamped;
    return std::min(clamped, static_cast<float>(sampleRate() * 0.5));
}

void BuiltInStateVariableEffect::allocate() {
    states_.assign(channelCount(), State{});
    updateCoefficients();
}

void BuiltInStateVariableEffect::reset() noexcept {
    std::fill(states_.begin(), states_.end(), State{});
}

void BuiltInStateVariableEffect::updateCoefficients() noexcept {
    const double rate = sampleRate() > 0 ? sampleRate() : 44100.0;
    const double cutoff = std::min<double>(value(0), rate * kHighestCutoffRatio);
    const Design d = design(cutoff, rate);
    coefficients_.a1 = 1.0 / (1.0 + d.g * (d.g + d.k));
    coefficients_.a2 = d.g * coefficients_.a1;
    coefficients_.a3 = d.g * coefficients_.a2;
    coefficients_.m0 = d.m0;
    coefficients_.m1 = d.m1;
    coefficients_.m2 = d.m2;
}

bool BuiltInStateVariableEffect::isAtRest() const noexcept {
    for (const State& s : states_)
        if (s.ic1 != 0 || s.ic2 != 0) return false;
    return !states_.empty();
}

void BuiltInStateVariableEffect::process(const float* const* input, float* const* output,
                                         uint32_t frameCount) noexcept {
    if (states_.empty()) return;
    if (takeParameterChange()) updateCoefficients();
    const Coefficients c = coefficients_;
    // One sample of one channel. The recursion's latency, not its arithmetic, bounds a channel: two channels
    // stepped side by side in one loop run in about the time of one.
    const auto step = [&c](double x, State& s) noexcept {
        const double v3 = x - s.ic2;
        const double v1 = c.a1 * s.ic1 + c.a2 * v3;  // band-pass
        const double v2 = s.ic2 + c.a2 * s.ic1 + c.a3 * v3;  // low-pass
        s.ic1 = 2.0 * v1 - s.ic1;
        s.ic2 = 2.0 * v2 - s.ic2;
        return static_cast<float>(c.m0 * x + c.m1 * v1 + c.m2 * v2);
    };
    const std::size_t channels = states_.size();
    std::size_t ch = 0;
    for (; ch + 1 < channels; ch += 2) {
        const float* inA = input[ch];
        const float* inB = input[ch + 1];
        float* outA = output[ch];
        float* outB = output[ch + 1];
        State a = states_[ch];
        State b = states_[ch + 1];
        for (uint32_t i = 0; i < frameCount; ++i) {
            const float xA = inA[i];
            const float xB = inB[i];
            outA[i] = step(xA, a);
            outB[i] = step(xB, b);
        }
        states_[ch] = settle(a);
        states_[ch + 1] = settle(b);
    }
    for (; ch < channels; ++ch) {
        const float* in = input[ch];
        float* out = output[ch];
        State s = states_[ch];
        for (uint32_t i = 0; i < frameCount; ++i) out[i] = step(in[i], s);
        states_[ch] = settle(s);
    }
}

BuiltInStateVariableEffect::State BuiltInStateVariableEffect::settle(State s) noexcept {
    if (std::abs(s.ic1) < kSilentFilterState) s.ic1 = 0;
    if (std::abs(s.ic2) < kSilentFilterState) s.ic2 = 0;
    if (!std::isfinite(s.ic1) || !std::isfinite(s.ic2)) s = State{};
    return s;
}
