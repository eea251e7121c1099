#pragma once

#include <cstddef>
#include <cstdint>

// One channel or system message taken from a host's MIDI event, read only as far as the event's size.
struct LV2MIDIMessage {
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t length = 0;

    // The length a message with this status byte has; 0 for data bytes and for system exclusive, whose
    // messages are not passed on.
    static std::size_t lengthForStatus(uint8_t status);
    // False for an empty event, a leading data byte, system exclusive, and a message shorter than its
    // status asks for. Extra bytes are ignored.
    static bool read(const uint8_t* bytes, std::size_t size, LV2MIDIMessage& message);
};
