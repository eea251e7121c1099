#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The shapes a wavetable is built from, stored and serialised as their raw integer.
struct SXTableType {
    enum Value : int64_t {
        sine = 0,
        triangle = 1,
        square = 2,
        sawtooth = 3,
        reverseSawtooth = 4,
        positiveSine = 5,  // 0 ... 1
        positiveTriangle = 6,
        positiveSquare = 7,
        positiveSawtooth = 8,
        positiveReverseSawtooth = 9,
        zero = 10,
        custom = 11,  // entries given by the caller
        steppedRandom = 12,
    };

    constexpr SXTableType(Value value) : value_(value) {}
    // The case of a raw value 0 ... 12; none for any other integer.
    static constexpr std::optional<SXTableType> make(int64_t rawValue) {
        if (rawValue < sine || rawValue > steppedRandom) return std::nullopt;
        return SXTableType(Value(rawValue));
    }
    // Every case in raw-value order.
    static constexpr std::array<SXTableType, 13> allCases() {
        return {sine,         triangle,         square,         sawtooth,         reverseSawtooth,
                positiveSine, positiveTriangle, positiveSquare, positiveSawtooth, positiveReverseSawtooth,
                zero,         custom,           steppedRandom};
    }

    constexpr int64_t rawValue() const { return value_; }
    constexpr Value value() const { return value_; }
    constexpr bool operator==(const SXTableType&) const = default;

private:
    Value value_;
};
