#pragma once

#include "BuiltInEffect.h"

#include <vector>

// The platform's second-order filter units (low-pass, high-pass, shelves) on one trapezoidal state-variable
// filter: each unit gives its cutoff, damping and the mix of input, band-pass and low-pass that makes its
// response, y = m0 x + m1 band + m2 low. Its state stays bounded when the cutoff or gain jumps every few samples,
// where a biquad's can run away. The cutoff parameter (id 0) is held at or below half the sample rate.
class BuiltInStateVariableEffect : public BuiltInEffect {
public:
    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;
    // At rest once every channel's state has been flushed to exact zero: silence in then gives silence out.
    bool isAtRest() const noexcept override;

protected:
    // g = tan(pi cutoff / rate) (the unit may scale it), k = 1 / Q, and the output mix.
    struct Design {
        double g = 0, k = 1, m0 = 0, m1 = 0, m2 = 1;
    };

    using BuiltInEffect::BuiltInEffect;

    // The design for the current parameter values at `rate`, with the cutoff already held below half the rate.
    virtual Design design(double cutoff, double rate) const noexcept = 0;

    void allocate() override;
    float clampValue(const BuiltInParameter& info, float value) const noexcept override;

private:
    struct Coefficients {
        double a1 = 1, a2 = 0, a3 = 0, m0 = 0, m1 = 0, m2 = 1;
    };
    struct State {
        double ic1 = 0, ic2 = 0;
    };

    void updateCoefficients() noexcept;
    // A channel's state at the end of a block: tiny values flushed to zero, a runaway one cleared.
    static State settle(State s) noexcept;

    Coefficients coefficients_;
    std::vector<State> states_;
};
