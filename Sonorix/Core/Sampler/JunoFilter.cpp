/*
 * Turns cutoff and resonance into the coefficients that process() runs on. setParameters glides
 * the cutoff and shapes the resonance, then computeCoefficients derives both sections from the
 * shared sine table. A new rate from setSampleRate leaves the coefficients unchanged until they
 * are next computed.
 */
#include "JunoFilter.h"

#include <algorithm>
#include <cmath>

namespace SonorixCore {

const FunctionTable& JunoFilter::sineTable() { return FunctionTable::sharedSine(); }

JunoFilter::JunoFilter() { sineTable(); }

void JunoFilter::init(double rate) {
    sampleRate = rate;
    x1 = x2 = y1 = y2 = 0.0;
    u1 = u2 = w1 = w2 = 0.0;
    // No real setting equals -1, so the next setParameters recomputes for the new rate.
    lastCutoffHz = lastResonance = -1.0;
}

void JunoFilter::setParameters(double fc, double r) {
    if (lastCutoffHz == fc && lastResonance == r) return;
    const double previous = smoothedCutoffHz == 0.0 ? fc : smoothedCutoffHz;
    // From 1000 towards 2000 Hz, successive calls give 1100, then 1190; the very first call starts
    // at its target.
    smoothedCutoffHz = std::max(previous + smoothing * (fc - previous), 12.0);
    if (r != resonanceKeyed) {
        resonanceKeyed = r;
        resonanceFactor = std::max(std::pow(std::min(r, 10.0), 1.1), 0.10000000149011612);
    }
    lastCutoffHz = smoothedCutoffHz;
    lastResonance = resonanceFactor;
    computeCoefficients(sampleRate);
}

void JunoFilter::computeCoefficients(double rate) {
    if (rate != sampleRate) sampleRate = rate;
    const FunctionTable& table = sineTable();
    const double w = std::min(2.0 * lastCutoffHz / rate, 0.99);
    const double s = double(float(table.interpolatedValue(float(w / 2.0))));
    // A quarter cycle further on, the sine table gives the cosine.
    const double c = double(float(table.interpolatedValue(float(w / 2.0 + 0.25))));
    const double k = 0.505 * lastResonance * s;
    const double g = 0.5 * (1.0 - k) / (1.0 + k);
    const double beta = g + 0.5;
    const double alpha = beta * (1.0 - c) / 4.0;
    b0 = 2.0 * alpha;
    b1 = 4.0 * alpha;
    b2 = 2.0 * alpha;
    a1 = -2.0 * beta * c;
    a2 = 2.0 * g;
    c0 = 2.0 * alpha;
    c1 = 4.0 * alpha;
    d1 = -2.0 * beta * c;
    d2 = 2.0 * g;
}

} // namespace SonorixCore
