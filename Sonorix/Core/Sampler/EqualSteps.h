#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

namespace SonorixCore {

// Where `steps` additions of `step` one after the other take a position, when that can be told without making
// them; NaN when it cannot. Doubles from 2^e up to 2^(e+1) lie u = 2^(e-52) apart. A position in there plus a
// step of (q + r)·u, r the fraction of a spacing, rounds to the position plus q·u for r below a half and plus
// (q + 1)·u above it, whichever grid point the position is: as long as every sum stays below 2^(e+1), each
// addition adds the same multiple of u, exactly, and their total is one exact product. A step of exactly a half
// spacing past a grid point rounds to even, which depends on the position: that case, a position below 1 or
// from 2^52 up, and sums reaching the next power of two are left to the additions.
//
// What one addition adds depends only on the step and on the sign and exponent of the position (its binade),
// so a caller may keep the last one found: a playhead stays in one binade for many chunks at one step.
inline double equalStepAdded(uint64_t binade, double step) {
    constexpr double kNotTold = std::numeric_limits<double>::quiet_NaN();
    // Positions from 1 up to 2^52: sign clear, biased exponent 1023 up to 1074.
    if (binade < (uint64_t(1023) << 52) || binade >= (uint64_t(1075) << 52) || !(step >= 0.0)) return kNotTold;
    const double spacing = std::bit_cast<double>(binade - (uint64_t(52) << 52));
    const double perSpacing = std::bit_cast<double>((uint64_t(2098) << 52) - binade);   // 1 / spacing
    const double spacings = step * perSpacing;   // exact: a power of two
    if (!(spacings < 0x1p52)) return kNotTold;   // a step that large leaves the binade at once
    const double whole = double(int64_t(spacings));
    const double part = spacings - whole;   // exact
    if (part == 0.5) return kNotTold;
    return (part < 0.5 ? whole : whole + 1.0) * spacing;
}

// The same for a float level ramping by a fixed increment, up or down: what `steps` float additions of
// `increment` leave, when every one of them adds the same multiple of the level's spacing; nothing when that
// cannot be told. Going up, the sums must stay below the next power of two (their spacing doubles there); going
// down, above the level's own power of two: a sum a fraction of a spacing below it would round on the finer
// grid underneath. Only normal, positive levels are told.
inline std::optional<float> levelAfterEqualSteps(float level, float increment, int steps) {
    const uint32_t bits = std::bit_cast<uint32_t>(level);
    const uint32_t exponent = bits >> 23;   // the sign bit set makes it 256 or more
    if (exponent < 1 || exponent > 253 || steps < 0) return std::nullopt;
    const double bottom = std::bit_cast<float>(exponent << 23);
    const double spacing = bottom * 0x1p-23;
    const double perSpacing = std::bit_cast<double>(uint64_t(1023 + 150 - exponent) << 52);   // 1 / spacing
    const double spacings = double(increment) * perSpacing;   // exact: a power of two, in double's range
    if (!(spacings > -0x1p24 && spacings < 0x1p24)) return std::nullopt;
    const double whole = double(int64_t(spacings));   // toward 0
    const double part = spacings - whole;               // exact, its sign the increment's
    if (part == 0.5 || part == -0.5) return std::nullopt;
    const double added = part > 0.5 ? whole + 1.0 : part < -0.5 ? whole - 1.0 : whole;
    const double last = double(level) + double(steps) * added * spacing;   // exact: a multiple of the spacing
    if (!(last >= bottom && last < 2.0 * bottom)) return std::nullopt;
    if (spacings < 0.0 && steps > 0 && !(last > bottom)) return std::nullopt;
    return float(last);
}

} // namespace SonorixCore
