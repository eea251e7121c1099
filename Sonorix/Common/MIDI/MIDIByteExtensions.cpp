/*
 * Turns bytes into upper-case hexadecimal text through a shared digit table, and reads such text
 * back as one big-endian number.
 */
#include "MIDIByteExtensions.h"

#include <charconv>

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string hex(uint8_t byte) { return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F]; }

std::string hexString(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<int64_t> hexValue(const std::vector<uint8_t>& bytes) {
    auto text = hexString(bytes);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    // Overflow comes back as an error: eight bytes starting with 0x80 exceed a signed 64-bit
    // number, while 0x01 0x00 gives 256.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
