#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// A number stored in 7-bit groups, most significant first; every byte but the last has its top bit set.
struct MIDIVariableLengthQuantity {
    std::vector<uint8_t> data;                  // the bytes the quantity occupies
    std::pair<int, uint32_t> vlqResult{0, 0};   // (bytes used, value)

    int length() const { return vlqResult.first; }
    uint32_t quantity() const { return vlqResult.second; }

    // The quantity at the front of a non-empty array; stops at a byte with a clear top bit or at the end
    // (no four-byte limit; bits shifted out of 32 are lost).
    static std::pair<int, uint32_t> read(std::span<const uint8_t> bytes);
    static std::optional<MIDIVariableLengthQuantity> make(std::span<const uint8_t> bytes);
};
