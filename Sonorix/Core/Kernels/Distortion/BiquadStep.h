#pragma once

#include <algorithm>

// A design frequency at or above half the sample rate folds over and can make the filter unstable; at a low
// host rate (8 kHz) the fixed corners of the distortion's filters would. Designs are kept below this fraction
// of the rate, which leaves every corner at 44.1 kHz and above where it is.
inline constexpr double kHighestDesignRatio = 0.45;

inline double designFrequency(double frequency, double sampleRate) {
    return std::min(frequency, sampleRate * kHighestDesignRatio);
}

// The output of a step from the coefficients b0 b1 b2 a1 a2 and the input and output histories: the products
// and sums every form of the step makes, in this order.
template <typename Coefficients, typename Sample>
inline Sample biquadOutput(const Coefficients& f, Sample x, Sample x1, Sample x2, Sample y1, Sample y2) {
    return f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
}

// One step of a direct-form-I biquad with fields b0 b1 b2 a1 a2 y1 y2 x1 x2 of the sample's type (a 32-bit
// float, or a vector of them holding one channel per lane). Plain multiply-adds: on targets without fused
// multiply-add instructions std::fma is a slow library routine.
template <typename Biquad, typename Sample>
inline Sample biquadStep(Biquad& f, Sample x) {
    const Sample y = biquadOutput(f, x, f.x1, f.x2, f.y1, f.y2);
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}
