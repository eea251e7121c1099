/*
 * Makes random UUIDs and converts them to and from text. A new one takes its 16 bytes from a
 * random engine kept for each thread, then has its version and variant bits fixed. Parsing and
 * printing both go through the bytes in storage order, so a printed value parses back to an equal
 * one.
 */
#include "UUID.h"

#include <random>

namespace {

std::mt19937_64& generator() {
    // One engine a thread needs no lock; it is seeded on the thread's first use.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

UUID::UUID() {
    auto& engine = generator();
    for (std::size_t i = 0; i < bytes_.size(); i += 8) {
        uint64_t word = engine();
        for (std::size_t j = 0; j < 8; ++j) bytes_[i + j] = uint8_t(word >> (8 * j));
    }
    bytes_[6] = uint8_t((bytes_[6] & 0x0F) | 0x40);  // version 4
    bytes_[8] = uint8_t((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Each group has an even number of digits, so the last pair starts at 34 and i + 1 stays
        // inside the text.
        const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isHyphenPosition(i + 1)) return std::nullopt;
        bytes[byte++] = uint8_t(high * 16 + low);
        i += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // The groups are 4, 2, 2, 2 and 6 bytes long, so a new one opens at bytes 4, 6, 8 and 10.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes_[i] >> 4];
        text += digits[bytes_[i] & 0x0F];
    }
    return text;
}
