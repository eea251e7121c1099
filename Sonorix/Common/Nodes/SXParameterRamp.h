#pragma once

#include "SXParameterRampBase.h"

#include <cmath>

// A ramp whose glide follows one of four curves chosen by its ramp type: 0 linear, 1 a rise along a
// steep-ending power curve and a fall along a quarter sine, 2 the reverse, 3 a raised-cosine S-curve.
class SXParameterRamp : public SXParameterRampBase {
public:
    SXParameterRamp() : SXParameterRampBase(1.0f) {}

    // The shape of a glide at x in 0 ... 1. Curves 4 and 5 exist but no ramp type selects them.
    static double curve(int index, double x) {
        switch (index) {
            case 1: return std::sin(x * M_PI / 2);
            case 2: return (1 - std::cos(x * M_PI)) / 2;
            case 3: return std::pow(0.1, 2 * (1 - x));
            case 4: return 1 - (1 - x) * (1 - x);
            case 5: return std::log(1 + x * (M_E - 1));
            default: return x;
        }
    }

    int curveIndex() const {
        switch (getRampType()) {
            case 3: return 2;
            case 2: return getTarget() > startValue ? 1 : 3;
            case 1: return getTarget() > startValue ? 3 : 1;
            default: return 0;
        }
    }

    void computeValue(int64_t time) override {
        const double x = double(uint64_t(time) - uint64_t(startSample)) / double(float(getDurationInSamples()));
        value = float(double(getTarget() - startValue) * curve(curveIndex(), x) + double(startValue));
    }
};
