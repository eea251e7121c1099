#pragma once

#include "BuiltInStateVariableEffect.h"

#include <array>

// The platform's high-pass unit: a resonant two-pole high-pass, the mirror of the low-pass unit. The resonance
// is the gain at the cutoff frequency in decibels.
class BuiltInHighPass final : public BuiltInStateVariableEffect {
public:
    enum ParameterID : uint32_t {
        CutoffFrequency = 0,  // Hz, 10 ... half the sample rate, default 6900
        Resonance = 1,        // dB, -20 ... 40, default 0
    };

    BuiltInHighPass();

protected:
    Design design(double cutoff, double rate) const noexcept override;

private:
    static const std::array<BuiltInParameter, 2> kParameters;
};
