/*
 * Computes the coefficients that process() runs on, straight from the clamped settings without a
 * glide. setParameters leaves the history alone, so a running voice keeps its signal. A new sample
 * rate takes effect at the next setParameters.
 */
#include "LowPassFilter2.h"

#include <algorithm>
#include <cmath>

namespace SonorixCore {

const FunctionTable& LowPassFilter2::sineTable() { return FunctionTable::sharedSine(); }

LowPassFilter2::LowPassFilter2() { sineTable(); }

void LowPassFilter2::init(double rate) {
    sampleRate = rate;
    x1 = x2 = y1 = y2 = 0.0;
    lastCutoffHz = lastResonance = -1.0;
}

void LowPassFilter2::setParameters(double fc, double r) {
    fc = std::max(fc, 12.0);
    r = std::min(std::max(r, 0.10000000149011612), 10.0);
    cutoffHz = lastCutoffHz = fc;
    resonance = lastResonance = r;

    const FunctionTable& table = sineTable();
    const double w = 2.0 * fc / sampleRate;
    const double phase = w > 0.99 ? 0.495 : w / 2.0;
    const double s = double(float(table.interpolatedValue(float(phase))));
    const double c = double(float(table.interpolatedValue(float(phase + 0.25))));

    if (r != resonanceKeyed) {
        resonanceKeyed = r;
        resonancePower = std::pow(r, 1.91);
    }
    // At 11025 Hz of 44100 and resonance 1, s is 1 and c about 0, so k = 1, g = 0, beta = 0.5 and
    // alpha = 0.125.
    const double k = resonancePower * s;
    const double g = 0.5 * (1.0 - k) / (1.0 + k);
    const double beta = g + 0.5;
    const double alpha = beta * (1.0 - c) / 4.0;
    b0 = 2.0 * alpha;
    b1 = 4.0 * alpha;
    b2 = alpha;
    a1 = -2.0 * beta * c;
    a2 = 2.0 * g;
}

} // namespace SonorixCore
