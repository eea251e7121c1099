#pragma once

#include "BuiltInEffect.h"

#include <vector>

// The platform's low-pass unit: a resonant two-pole low-pass. The resonance is the filter's gain at the cutoff
// frequency in decibels (0 dB: unity at the cutoff, a gentle bump below it; 40 dB: a sharp peak), so
// Q = 10^(resonance / 20) in the bilinear-transform design.
class BuiltInLowPass final : public BuiltInEffect {
public:
    enum ParameterID : uint32_t {
        CutoffFrequency = 0,  // Hz, 10 ... half the sample rate, default 6900
        Resonance = 1,        // dB, -20 ... 40, default 0
    };

    BuiltInLowPass();

    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;
    // At rest once every channel's state has been flushed to exact zero.
    bool isAtRest() const noexcept override;

protected:
    void allocate() override;
    float clampValue(const BuiltInParameter& info, float value) const noexcept override;

private:
    // The same response as the bilinear-transform biquad, built as a trapezoidal state-variable filter: its
    // state stays bounded when the cutoff or resonance jumps every few samples, where a biquad's can run away.
    struct Coefficients {
        double a1 = 1, a2 = 0, a3 = 0;
    };
    struct State {
        double ic1 = 0, ic2 = 0;
    };

    void updateCoefficients() noexcept;

    Coefficients coefficients_;
    std::vector<State> states_;
};
