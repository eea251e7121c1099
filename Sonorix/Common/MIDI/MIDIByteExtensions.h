#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small helpers on MIDI bytes.
inline uint8_t highBit(uint8_t byte) { return byte >> 4; }    // the high nibble
inline uint8_t lowBit(uint8_t byte) { return byte & 0x0F; }   // the low nibble
std::string hex(uint8_t byte);                                // "0x" and two upper-case digits
std::string hexString(const std::vector<uint8_t>& bytes);     // two upper-case digits per byte
// hexString read as a signed 64-bit number; none when empty or too large.
std::optional<int64_t> hexValue(const std::vector<uint8_t>& bytes);
