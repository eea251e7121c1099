#pragma once

#include <bit>
#include <cstdint>

// Single-precision arctangents of several floats at once that equal, lane for lane and bit for bit, what the C
// library's scalar atanf returns on this platform (checked over every one of the 2^32 floats by the tool
// bench/Sonorix/ArctangentsExhaustiveCheck.cpp, under the default floating-point environment and with
// denormals flushed; NaNs come back as x + x, as the library gives them). A C library with another arctangent
// would part from it: the unit tests compare a stride of floats with the library at hand.
//
// The library's routine is the classic one: |x| is reduced by an interval (below 7/16, 11/16, 19/16, 39/16, or
// beyond) to a small argument about 0, 0.5, 1, 1.5 or infinity, whose arctangent is an odd polynomial split
// into an even and an odd half, added to the interval's arctangent kept as a high and a low part. Here every
// lane takes each interval's float operations in the library's order, with look-ups where the routine branches:
// the reductions' constants are chosen before one division, the interval's arctangent before the sum. Nothing
// is fused: the build makes plain multiplies and adds, as the library does.
namespace Arctangents {

// Four and eight floats side by side; `of` takes either (the eight only where the processor has 256-bit lanes).
// Every function here is always inlined, so eight-lane vectors pass through no call: a file that uses them may
// silence the compiler's note that their calling convention differs between targets (-Wno-psabi).
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));

// The number of lanes of a vector of floats, and a value in each of them (adding it to zeros instead would turn
// -0 into +0).
template <typename Floats>
inline constexpr int kLanes = int(sizeof(Floats) / sizeof(float));
template <typename Floats>
[[gnu::always_inline]] inline Floats splat(float v) {
    Floats lanes;
    for (int i = 0; i < kLanes<Floats>; ++i) lanes[i] = v;
    return lanes;
}

namespace detail {

constexpr float bits(uint32_t word) { return std::bit_cast<float>(word); }

// The interval arctangents about 0.5, 1, 1.5 and infinity, as high and low parts.
constexpr float kHigh[4] = {bits(0x3eed6338), bits(0x3f490fda), bits(0x3f7b985e), bits(0x3fc90fda)};
constexpr float kLow[4] = {bits(0x31ac3769), bits(0x33222168), bits(0x33140fb4), bits(0x33a22168)};
// The polynomial's coefficients of z^1 .. z^11.
constexpr float kT[11] = {bits(0x3eaaaaab), bits(0xbe4ccccd), bits(0x3e124925), bits(0xbde38e38),
                          bits(0x3dba2e6e), bits(0xbd9d8795), bits(0x3d886b35), bits(0xbd6ef16b),
                          bits(0x3d4bda59), bits(0xbd15a221), bits(0x3c8569d7)};
// Beyond 2^25 the arctangent is this sum, signed as x.
constexpr float kHalfPi = kHigh[3] + kLow[3];

constexpr int32_t kMagnitude = 0x7fffffff, kSign = int32_t(0x80000000u);
// Bounds on |x|'s bit pattern: below each, the interval it names.
constexpr int32_t kTiny = 0x31000000;            // 2^-29: the arctangent is x
constexpr int32_t kNearZero = 0x3ee00000;        // 7/16
constexpr int32_t kNearHalf = 0x3f300000;        // 11/16
constexpr int32_t kNearOne = 0x3f980000;         // 19/16
constexpr int32_t kNearOneAndHalf = 0x401c0000;  // 39/16
constexpr int32_t kLarge = 0x4c000000;           // 2^25: at and above, ±kHalfPi
constexpr int32_t kInfinity = 0x7f800000;        // above: NaN

}  // namespace detail

// A value for each lane by the interval its |x| lies in, of the five in `values`. `below` holds, for each bound
// from 7/16 up, all ones in the lanes under it.
template <typename Floats, typename Words>
[[gnu::always_inline]] inline Floats pick(const Words (&below)[4], const float (&values)[5]) {
    if constexpr (kLanes<Floats> == 8) {
        // A look-up in a register: the interval's number is the count of bounds at or under |x|.
        const Words interval = 4 + below[0] + below[1] + below[2] + below[3];
        const Floats table = {values[0], values[1], values[2], values[3], values[4], 0, 0, 0};
        return __builtin_shuffle(table, interval);
    } else {
        const auto c = [&](int i) __attribute__((always_inline)) { return splat<Floats>(values[i]); };
        return below[0] ? c(0) : below[1] ? c(1) : below[2] ? c(2) : below[3] ? c(3) : c(4);
    }
}

template <typename Floats>
[[gnu::always_inline]] inline Floats of(Floats x) {
    using namespace detail;
    // Comparing floats gives 32-bit integer lanes, all ones where true.
    using Words = decltype(x < x);
    // Nothing here may become a call, not even unoptimised: eight-lane vectors passed to or returned from code
    // built without 256-bit lanes would travel by another convention (hence the builtin, not std::bit_cast).
    const auto asFloats = [](Words w) __attribute__((always_inline)) { return __builtin_bit_cast(Floats, w); };
    const auto asWords = [](Floats f) __attribute__((always_inline)) { return __builtin_bit_cast(Words, f); };
    const auto c = [](float v) __attribute__((always_inline)) { return splat<Floats>(v); };

    const Words word = asWords(x);
    const Words magnitude = word & kMagnitude;
    const Words sign = word & kSign;
    const Floats ax = asFloats(magnitude);
    const Words below[4] = {magnitude < kNearZero, magnitude < kNearHalf, magnitude < kNearOne,
                            magnitude < kNearOneAndHalf};

    // The reduced argument (a|x| - b) / (b|x| + a): |x| / 1 about 0, (2|x| - 1) / (|x| + 2) about 0.5,
    // (|x| - 1) / (|x| + 1) about 1, (|x| - 1.5) / (1.5|x| + 1) about 1.5, -1 / |x| towards infinity. The products
    // by 1 and 0, the sums with 0 and twice |x| as 2|x| are exact, so each interval gets the library's values. The
    // arctangent is odd, each operation below rounding alike either side of zero: |x| is taken, x's sign put
    // back at the end.
    const Floats a = pick<Floats>(below, {1, 2, 1, 1, 0});
    const Floats b = pick<Floats>(below, {0, 1, 1, 1.5f, 1});
    const Floats r = (ax * a - b) / (ax * b + a);

    const Floats z = r * r;
    const Floats w = z * z;
    // The odd and even halves of the polynomial, each by Horner's rule in w = z^2.
    const Floats odd =
        z * (c(kT[0]) + w * (c(kT[2]) + w * (c(kT[4]) + w * (c(kT[6]) + w * (c(kT[8]) + w * c(kT[10]))))));
    const Floats even = w * (c(kT[1]) + w * (c(kT[3]) + w * (c(kT[5]) + w * (c(kT[7]) + w * c(kT[9])))));
    const Floats tail = r * (odd + even);

    // About 0 the library gives r - tail: with a high and low part of 0 the sum below is 0 - (tail - r), the same.
    const Floats high = pick<Floats>(below, {0, kHigh[0], kHigh[1], kHigh[2], kHigh[3]});
    const Floats low = pick<Floats>(below, {0, kLow[0], kLow[1], kLow[2], kLow[3]});
    Floats result = asFloats(asWords(high - ((tail - low) - r)) ^ sign);
    result = magnitude < kTiny ? x : result;
    result = magnitude >= kLarge ? asFloats(asWords(c(kHalfPi)) ^ sign) : result;
    return magnitude > kInfinity ? x + x : result;
}

}  // namespace Arctangents
