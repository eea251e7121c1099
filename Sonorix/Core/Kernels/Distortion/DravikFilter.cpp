/*
 * Designs low-pass coefficients already divided by a0 = 1 + s, then steps samples through the
 * shared biquad.
 */
#include "DravikFilter.h"

#include "BiquadStep.h"

#include <cmath>
#include <numbers>

void DravikFilter::calc_filter_coeffs(double frequency, double sampleRate) {
    const double w = designFrequency(frequency, sampleRate) * 2 * std::numbers::pi / sampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    // At a quarter of the sample rate s = 1 and c = 0, so b0, b1, b2 become 0.25, 0.5, 0.25.
    b0 = float((1 - c) * 0.5 / (1 + s));
    b1 = float((1 - c) / (1 + s));
    b2 = b0;
    a1 = float(-2 * c / (1 + s));
    a2 = float((1 - s) / (1 + s));
}

float DravikFilter::filter(float x) { return biquadStep(*this, x); }
