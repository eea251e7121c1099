#pragma once

#include "BuiltInStateVariableEffect.h"

#include <array>

// The platform's low-shelf unit: a second-order shelf with the gain in decibels below the cutoff, unity
// above it, and half the gain (in decibels) at the cutoff.
class BuiltInLowShelf final : public BuiltInStateVariableEffect {
public:
    enum ParameterID : uint32_t {
        CutoffFrequency = 0,  // Hz, 10 ... half the sample rate, default 80
        Gain = 1,             // dB, -40 ... 40, default 0
    };

    BuiltInLowShelf();

protected:
    Design design(double cutoff, double rate) const noexcept override;

private:
    static const std::array<BuiltInParameter, 2> kParameters;
};
