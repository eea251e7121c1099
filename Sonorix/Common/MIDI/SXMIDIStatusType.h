#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The seven kinds of channel message, by the status byte's high nibble.
class SXMIDIStatusType {
public:
    enum Value : int {
        noteOff = 8,
        noteOn = 9,
        polyphonicAftertouch = 10,
        controllerChange = 11,
        programChange = 12,
        channelAftertouch = 13,
        pitchWheel = 14,
    };

    constexpr SXMIDIStatusType(Value value) : value_(value) {}
    static std::optional<SXMIDIStatusType> make(int rawValue);  // 8 to 14
    static std::optional<SXMIDIStatusType> from(uint8_t byte);  // 0x80 to 0xEF

    constexpr operator Value() const { return value_; }
    int rawValue() const { return value_; }
    std::string description() const;
    // Bytes of a whole message of this kind, status included.
    int length() const;

private:
    Value value_;
};
