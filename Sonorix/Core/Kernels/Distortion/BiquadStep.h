#pragma once

#include <cmath>

// One step of a direct-form-I biquad with 32-bit fields b0 b1 b2 a1 a2 y1 y2 x1 x2, in one fixed order of
// fused multiply-adds so that the result does not depend on the compiler's contraction choices.
template <typename Biquad>
inline float biquadStep(Biquad& f, float x) {
    float y = f.b1 * f.x1;
    y = std::fma(f.b0, x, y);
    y = std::fma(f.b2, f.x2, y);
    y = std::fma(-f.a1, f.y1, y);
    y = std::fma(-f.a2, f.y2, y);
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}
