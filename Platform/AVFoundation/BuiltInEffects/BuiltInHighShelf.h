#pragma once

#include "BuiltInStateVariableEffect.h"

#include <array>

// The platform's high-shelf unit: a second-order shelf with the gain in decibels above the cutoff, unity
// below it, and half the gain (in decibels) at the cutoff.
class BuiltInHighShelf final : public BuiltInStateVariableEffect {
public:
    enum ParameterID : uint32_t {
        CutoffFrequency = 0,  // Hz, 10 ... half the sample rate, default 10000
        Gain = 1,             // dB, -40 ... 40, default 0
    };

    BuiltInHighShelf();

protected:
    Design design(double cutoff, double rate) const noexcept override;

private:
    static const std::array<BuiltInParameter, 2> kParameters;
};
