#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A random (version 4) UUID. Its text is upper-case hexadecimal in groups of 8-4-4-4-12.
class UUID {
public:
    UUID();  // a new random UUID
    // Reads the 36-character text form (either case); none for anything else.
    static std::optional<UUID> fromString(const std::string& text);

    std::string uuidString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    bool operator==(const UUID&) const = default;

private:
    explicit UUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::array<uint8_t, 16> bytes_{};
};
