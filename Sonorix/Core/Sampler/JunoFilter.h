#pragma once

#include "FunctionTable.h"

namespace SonorixCore {

// Four-pole resonant low-pass of the sampler voices: two biquad sections, the second without a u2 term
// (its DC gain of 0.75 is part of the sound). The cutoff glides a tenth of the way per coefficient update.
class JunoFilter {
public:
    JunoFilter();

    void init(double sampleRate);
    void setSampleRate(double rate) { sampleRate = rate; }
    void setParameters(double cutoffHz, double resonance);
    void computeCoefficients(double rate);

    float process(float x) {
        const float y = float(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const float z = float(c0 * y + c1 * u1 - d1 * w1 - d2 * w2);
        u2 = u1;
        u1 = y;
        w2 = w1;
        w1 = z;
        return z;
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double c0 = 0, c1 = 0, d1 = 0, d2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double u1 = 0, u2 = 0, w1 = 0, w2 = 0;
    double sampleRate = 44100.0;
    double lastCutoffHz = -1.0;
    double lastResonance = -1.0;
    double smoothedCutoffHz = 0.0;
    double smoothing = 0.1;

    // Same coefficients and history: fed the same input, both give the same output.
    bool hasSameStateAs(const JunoFilter& o) const {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2 && c0 == o.c0 && c1 == o.c1 &&
               d1 == o.d1 && d2 == o.d2 && x1 == o.x1 && x2 == o.x2 && y1 == o.y1 && y2 == o.y2 && u1 == o.u1 &&
               u2 == o.u2 && w1 == o.w1 && w2 == o.w2;
    }
    // No history in either stage: fed silence, it gives silence and stays as it is.
    bool isAtRest() const {
        return x1 == 0 && x2 == 0 && y1 == 0 && y2 == 0 && u1 == 0 && u2 == 0 && w1 == 0 && w2 == 0;
    }
    // Same rate and smoothing state: setParameters with the same values would leave both alike.
    bool computesLike(const JunoFilter& o) const {
        return sampleRate == o.sampleRate && lastCutoffHz == o.lastCutoffHz && lastResonance == o.lastResonance &&
               smoothedCutoffHz == o.smoothedCutoffHz && smoothing == o.smoothing;
    }

    static const FunctionTable& sineTable();

private:
    double resonanceKeyed = -1.0, resonanceFactor = 0.0;   // pow() only when the resonance changes
};

} // namespace SonorixCore
