#pragma once

#include <cstdint>

// One band of the guitar processor's equaliser: a biquad in 32-bit floats whose coefficients come from the
// usual cookbook designs. Coefficients may change between samples; the history is kept.
class Equalisator {
public:
    enum Type : int32_t {
        lowPass = 0,
        highPass = 1,
        bandPassSkirt = 2,  // constant skirt gain
        bandPassPeak = 3,   // 0 dB peak
        notch = 4,
        allPass = 5,
        peaking = 6,
        lowShelf = 7,
        highShelf = 8,
    };

    // With useBandwidth, q is a bandwidth in octaves. The shelves take q as their slope-like Q whatever
    // useBandwidth says. Unknown types leave the coefficients as they are.
    void calc_filter_coeffs(int32_t type, double frequency, double sampleRate, double q, double gainDB,
                            bool useBandwidth);
    float filter(float x);

    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float y1 = 0, y2 = 0, x1 = 0, x2 = 0;
};
