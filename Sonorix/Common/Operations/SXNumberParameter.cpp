/*
 * Holds a number in its original type and prints it as plain decimal text. The type matters for
 * the digits: 0.1 held as a float prints "0.1", but widened to double first it would print
 * "0.10000000149011612".
 */
#include "SXNumberParameter.h"

#include <charconv>

namespace {

template <typename Float>
std::string plainDecimal(Float value) {
    // Fixed notation of a double can need over 300 characters, for the largest values as well as
    // the smallest.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Text made of digits and a sign gets ".0", so 440 becomes "440.0" while "0.5" stays. The
    // letters in "inf" or "nan" also prevent the suffix.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::shared_ptr<SXNumberParameter> SXNumberParameter::integer(int64_t value) {
    return std::make_shared<SXNumberParameter>(value);
}

std::shared_ptr<SXNumberParameter> SXNumberParameter::float32(float value) {
    return std::make_shared<SXNumberParameter>(value);
}

std::shared_ptr<SXNumberParameter> SXNumberParameter::float64(double value) {
    return std::make_shared<SXNumberParameter>(value);
}

std::string SXNumberParameter::decimalText(double value) { return plainDecimal(value); }
std::string SXNumberParameter::decimalText(float value) { return plainDecimal(value); }

std::string SXNumberParameter::description() const {
    // Integers bypass the decimal formatting, so 3 prints as "3" and not "3.0".
    if (const auto* integral = std::get_if<int64_t>(&value_)) return std::to_string(*integral);
    if (const auto* single = std::get_if<float>(&value_)) return decimalText(*single);
    return decimalText(std::get<double>(value_));
}
