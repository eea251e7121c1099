/*
 * Cuts one system-exclusive event from the front of a byte array.
 */
#include "MIDISysExMessage.h"

#include "MIDIVariableLengthQuantity.h"

#include <algorithm>

std::optional<MIDISysExMessage> MIDISysExMessage::make(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 3 || bytes[0] != 0xF0) return std::nullopt;
    auto [n, length] = MIDIVariableLengthQuantity::read(std::span(bytes).subspan(1));
    // A cut-off event keeps what is there: 0xF0 0x03 and two more bytes declare 5 in total but
    // keep 4.
    std::size_t total = std::min<std::size_t>(bytes.size(), 1 + static_cast<std::size_t>(n) + length);
    return MIDISysExMessage(std::vector<uint8_t>(bytes.begin(), bytes.begin() + total), length);
}
