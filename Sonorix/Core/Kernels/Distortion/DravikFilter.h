#pragma once

// A second-order low-pass with Q 0.5 (alpha = sin w), used to soften the saturation stage. Direct form I in
// 32-bit floats; coefficients can be recomputed while it runs, the history stays.
class DravikFilter {
public:
    void calc_filter_coeffs(double frequency, double sampleRate);
    float filter(float x);

    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float y1 = 0, y2 = 0, x1 = 0, x2 = 0;
};
