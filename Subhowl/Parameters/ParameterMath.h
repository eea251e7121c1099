#pragma once

#include <string>

// Small numeric helpers of the instrument parameters.
class ParameterMath {
public:
    // value × 100 in single precision, truncated toward zero, then "%". A value that is not a number
    // shows "0%"; values beyond the 64-bit integer range are clamped to it.
    static std::string percentText(float value);

    // Linear map of value from one range onto another.
    static double scaleEntireRange(double value, double fromRangeMin, double fromRangeMax, double toRangeMin,
                                   double toRangeMax);

    // The framework's range mapping with a taper (positive tapers only; the parameters use 1 and 6).
    static double denormalized(double value, double minimum, double maximum, double taper);
    static double normalized(double value, double minimum, double maximum, double taper);

    // "%.02f" in the C locale, whatever the process locale is.
    static std::string fixed2(double value);
};
