#pragma once

#include "SXParameter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

// A number as an operation's input: a 64-bit integer, a 32-bit float or a 64-bit float. Its description is its
// decimal text ("3", "0.5", "440.0"), never in exponent notation, which the language does not read.
class SXNumberParameter : public SXParameter {
public:
    static std::shared_ptr<SXNumberParameter> integer(int64_t value);
    static std::shared_ptr<SXNumberParameter> float32(float value);
    static std::shared_ptr<SXNumberParameter> float64(double value);

    explicit SXNumberParameter(std::variant<int64_t, float, double> value) : value_(value) {}

    std::string description() const override;

    // Shortest plain decimal text that reads back as the same value, ".0" on integral values
    // (1e-05 gives "0.00001", 1e21 "1000000000000000000000.0", -0.0 "-0.0").
    static std::string decimalText(double value);
    static std::string decimalText(float value);

private:
    std::variant<int64_t, float, double> value_;
};
