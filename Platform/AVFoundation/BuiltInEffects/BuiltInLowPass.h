#pragma once

#include "BuiltInStateVariableEffect.h"

#include <array>

// The platform's low-pass unit: a resonant two-pole low-pass. The resonance is the filter's gain at the cutoff
// frequency in decibels (0 dB: unity at the cutoff, a gentle bump below it; 40 dB: a sharp peak), so
// Q = 10^(resonance / 20) in the bilinear-transform design.
class BuiltInLowPass final : public BuiltInStateVariableEffect {
public:
    enum ParameterID : uint32_t {
        CutoffFrequency = 0,  // Hz, 10 ... half the sample rate, default 6900
        Resonance = 1,        // dB, -20 ... 40, default 0
    };

    BuiltInLowPass();

protected:
    Design design(double cutoff, double rate) const noexcept override;

private:
    static const std::array<BuiltInParameter, 2> kParameters;
};
