/*
 * Designs one equaliser band and runs samples through it. The design picks raw terms by type, then
 * divides them by ra0 into the five stored floats; filter only reads those and advances the
 * history. A design must come first, since the initial zero coefficients output silence.
 */
#include "Equalisator.h"

#include "BiquadStep.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

void Equalisator::calc_filter_coeffs(int32_t type, double frequency, double sampleRate, double q, double gainDB,
                                     bool useBandwidth) {
    const double w0 = 2 * std::numbers::pi * designFrequency(frequency, sampleRate) / sampleRate;
    const double sinW = std::sin(w0);
    const double cosW = std::cos(w0);
    // The factor w0 / sinW offsets the narrowing of a band near half the rate. It needs a
    // frequency above zero, and the other branch a non-zero q.
    const double alpha =
        useBandwidth ? sinW * std::sinh(std::numbers::ln2 / 2 * q * w0 / sinW) : sinW / (2 * q);
    double rb0 = 0, rb1 = 0, rb2 = 0, ra0 = 1, ra1 = 0, ra2 = 0;
    bool gainDesign = false;
    switch (type) {
        case lowPass:
            rb0 = (1 - cosW) / 2, rb1 = 1 - cosW, rb2 = (1 - cosW) / 2;
            ra0 = 1 + alpha, ra1 = -2 * cosW, ra2 = 1 - alpha;
            break;
        case highPass:
            rb0 = (1 + cosW) / 2, rb1 = -(1 + cosW), rb2 = (1 + cosW) / 2;
            ra0 = 1 + alpha, ra1 = -2 * cosW, ra2 = 1 - alpha;
            break;
        case bandPassSkirt:
            // Without useBandwidth the centre gain is rb0 / alpha = q.
            rb0 = sinW / 2, rb1 = 0, rb2 = -sinW / 2;
            ra0 = 1 + alpha, ra1 = -2 * cosW, ra2 = 1 - alpha;
            break;
        case bandPassPeak:
            rb0 = alpha, rb1 = 0, rb2 = -alpha;
            ra0 = 1 + alpha, ra1 = -2 * cosW, ra2 = 1 - alpha;
            break;
        case notch:
            rb0 = 1, rb1 = -2 * cosW, rb2 = 1;
            ra0 = 1 + alpha, ra1 = -2 * cosW, ra2 = 1 - alpha;
            break;
        case allPass:
            // The numerator mirrors the denominator, so only phase changes.
            rb0 = 1 - alpha, rb1 = -2 * cosW, rb2 = 1 + alpha;
            ra0 = 1 + alpha, ra1 = -2 * cosW, ra2 = 1 - alpha;
            break;
        case peaking: {
            // The centre gain is A squared, hence 40 rather than 20: 20 dB gives A = 3.162 and a
            // gain of 10. At 0 dB A = 1 and the band is flat.
            const double A = std::pow(10.0, gainDB / 40);
            rb0 = 1 + alpha * A, rb1 = -2 * cosW, rb2 = 1 - alpha * A;
            ra0 = 1 + alpha / A, ra1 = -2 * cosW, ra2 = 1 - alpha / A;
            gainDesign = true;
            break;
        }
        case lowShelf: {
            const double A = std::pow(10.0, gainDB / 40);
            // Here q divides directly, so it must be non-zero. The gain is A squared at zero
            // frequency and 1 at half the rate.
            const double beta = std::sqrt(A) * sinW / q;
            rb0 = A * ((A + 1) - (A - 1) * cosW + beta);
            rb1 = 2 * A * ((A - 1) - (A + 1) * cosW);
            rb2 = A * ((A + 1) - (A - 1) * cosW - beta);
            ra0 = (A + 1) + (A - 1) * cosW + beta;
            ra1 = -2 * ((A - 1) + (A + 1) * cosW);
            ra2 = (A + 1) + (A - 1) * cosW - beta;
            gainDesign = true;
            break;
        }
        case highShelf: {
            // Mirrors the low shelf by flipping the sign of cosW.
            const double A = std::pow(10.0, gainDB / 40);
            const double beta = std::sqrt(A) * sinW / q;
            rb0 = A * ((A + 1) + (A - 1) * cosW + beta);
            rb1 = -2 * A * ((A - 1) + (A + 1) * cosW);
            rb2 = A * ((A + 1) + (A - 1) * cosW - beta);
            ra0 = (A + 1) - (A - 1) * cosW + beta;
            ra1 = 2 * ((A - 1) - (A + 1) * cosW);
            ra2 = (A + 1) - (A - 1) * cosW - beta;
            gainDesign = true;
            break;
        }
        // Falling through instead would store zero b terms and mute the band.
        default: return;
    }
    if (gainDesign) {
        // The gain designs settle their raw terms in single precision before normalising.
        for (double* term : {&rb0, &rb1, &rb2, &ra0, &ra1, &ra2}) *term = double(float(*term));
    }
    // biquadOutput has no a0 term, so it is divided out here.
    b0 = float(rb0 / ra0);
    b1 = float(rb1 / ra0);
    b2 = float(rb2 / ra0);
    a1 = float(ra1 / ra0);
    a2 = float(ra2 / ra0);
}

float Equalisator::filter(float x) { return biquadStep(*this, x); }
