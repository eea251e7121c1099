#pragma once

#include "FunctionTable.h"

namespace SonorixCore {

// Two-pole resonant low-pass of the sampler voices. Its DC gain of 0.875 (b2 is a quarter of b1) is part of
// the sampler's sound.
class LowPassFilter2 {
public:
    LowPassFilter2();

    void init(double sampleRate);
    void setSampleRate(double rate) { sampleRate = rate; }
    // Recomputes the coefficients for a cutoff in Hz (at least 12) and a linear resonance (0.1 to 10).
    void setParameters(double cutoffHz, double resonanceLinear);

    float process(float x) {
        const float y = float(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double sampleRate = 44100.0;
    double lastCutoffHz = -1.0, lastResonance = -1.0;
    double cutoffHz = 0.0, resonance = 0.0;

    // Same coefficients and history: fed the same input, both give the same output.
    bool hasSameStateAs(const LowPassFilter2& o) const {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2 && x1 == o.x1 && x2 == o.x2 &&
               y1 == o.y1 && y2 == o.y2;
    }
    // No history: fed silence, it gives silence and stays as it is.
    bool isAtRest() const { return x1 == 0 && x2 == 0 && y1 == 0 && y2 == 0; }
    // Same rate: setParameters with the same values would give the same coefficients.
    bool computesLike(const LowPassFilter2& o) const { return sampleRate == o.sampleRate; }

    static const FunctionTable& sineTable();

private:
    double resonanceKeyed = -1.0, resonancePower = 0.0;   // pow() only when the resonance changes
};

} // namespace SonorixCore
