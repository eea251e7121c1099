/*
 * Does the arithmetic and number formatting behind the parameters, without any state.
 * denormalized() and normalized() are inverses over a range with a positive taper, apart from
 * floating-point error.
 */
#include "ParameterMath.h"

#include <charconv>
#include <cmath>
#include <cstdint>

std::string ParameterMath::percentText(float value) {
    float scaled = value * 100.0f;
    if (std::isnan(scaled)) return "0%";
    double truncated = std::trunc(static_cast<double>(scaled));
    long long whole;
    // Casting a double outside the 64-bit range is undefined, so the limits are tested first. This
    // literal rounds up to 2^63, hence >= rather than >.
    if (truncated >= 9223372036854775807.0)
        whole = INT64_MAX;
    else if (truncated <= -9223372036854775808.0)
        whole = INT64_MIN;
    else
        whole = static_cast<long long>(truncated);
    return std::to_string(whole) + "%";
}

double ParameterMath::scaleEntireRange(double value, double fromRangeMin, double fromRangeMax, double toRangeMin,
                                       double toRangeMax) {
    return (value - fromRangeMin) * (toRangeMax - toRangeMin) / (fromRangeMax - fromRangeMin) + toRangeMin;
}

double ParameterMath::denormalized(double value, double minimum, double maximum, double taper) {
    // A flat or reversed range has one answer, its minimum, whatever the value.
    if (maximum - minimum < 0.00001) return minimum;
    return minimum + (maximum - minimum) * std::pow(value, taper);
}

double ParameterMath::normalized(double value, double minimum, double maximum, double taper) {
    // Needs maximum and minimum to differ, as nothing here guards the division.
    return std::pow((value - minimum) / (maximum - minimum), 1.0 / taper);
}

std::string ParameterMath::fixed2(double value) {
    // to_chars never consults the locale, so a comma locale cannot turn "3.00 sec" into "3,00 sec".
    char buffer[400];
    // The longest finite double takes 309 digits, a sign, a point and two decimals, 313
    // characters, so the buffer suffices.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "nan";
    return std::string(buffer, result.ptr);
}
