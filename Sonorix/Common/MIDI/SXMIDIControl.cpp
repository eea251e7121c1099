/*
 * Turns raw numbers into controls by looking them up in a sorted table.
 */
#include "SXMIDIControl.h"

#include <algorithm>
#include <array>

namespace {
// Must stay ascending for binary_search and hold the same numbers as the Value enum.
constexpr std::array<uint8_t, 81> kNamedNumbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 42, 43, 44, 45, 64, 65, 66, 67, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 120, 121, 122, 123, 124, 125, 126, 127};
}

std::optional<SXMIDIControl> SXMIDIControl::make(uint8_t rawValue) {
    if (!std::binary_search(kNamedNumbers.begin(), kNamedNumbers.end(), rawValue)) return std::nullopt;
    return SXMIDIControl(static_cast<Value>(rawValue));
}

std::optional<SXMIDIControl> SXMIDIControl::make(int rawValue) {
    // Checked before narrowing, or 256 would become 0 and pass as cc0.
    if (rawValue < 0 || rawValue > 255) return std::nullopt;
    return make(static_cast<uint8_t>(rawValue));
}
