#pragma once

#include "TimeSignatureBottomValue.h"

#include <cstdint>
#include <string>
#include <utility>

// A time signature: a numerator over a note value of two, four, eight or sixteen.
struct SXTimeSignature {
    uint8_t topValue = 4;
    TimeSignatureBottomValue bottomValue = TimeSignatureBottomValue::four;

    // (numerator, note value), for example (6, 8).
    std::pair<int, int> readableTimeSignature() const { return {topValue, noteValue(bottomValue)}; }
    // "6/8"
    std::string description() const;
    bool operator==(const SXTimeSignature&) const = default;
};
