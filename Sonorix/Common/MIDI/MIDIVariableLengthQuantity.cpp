/*
 * Decodes a number by shifting in seven bits per byte, and can keep the bytes it was read from.
 */
#include "MIDIVariableLengthQuantity.h"

std::pair<int, uint32_t> MIDIVariableLengthQuantity::read(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {0, 0};
    uint32_t value = bytes[0] & 0x7F;
    std::size_t used = 1;
    while ((bytes[used - 1] & 0x80) && used < bytes.size()) {
        // For example, 0x81 0x48 gives (1 << 7) + 72 = 200.
        value = (value << 7) + (bytes[used] & 0x7F);
        ++used;
    }
    return {static_cast<int>(used), value};
}

std::optional<MIDIVariableLengthQuantity> MIDIVariableLengthQuantity::make(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    MIDIVariableLengthQuantity quantity;
    quantity.vlqResult = read(bytes);
    // The used count never exceeds bytes.size(), so the range stays inside the input.
    quantity.data.assign(bytes.begin(), bytes.begin() + quantity.vlqResult.first);
    return quantity;
}
