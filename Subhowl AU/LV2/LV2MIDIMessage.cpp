/*
 * Sizes a MIDI message from its status byte, then copies just that many bytes out of the host's
 * event.
 */
#include "LV2MIDIMessage.h"

std::size_t LV2MIDIMessage::lengthForStatus(uint8_t status) {
    if (status < 0x80) return 0;
    // The low four bits are the channel: 0x93 masks to 0x90 and gets length 3.
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 2;
        case 0xF0: break;
        default: return 3;
    }
    switch (status) {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF0:
        case 0xF7: return 0;
        default: return 1;
    }
}

bool LV2MIDIMessage::read(const uint8_t* bytes, std::size_t size, LV2MIDIMessage& message) {
    // Cleared first, so a rejected event leaves length 0 rather than an earlier message.
    message = LV2MIDIMessage{};
    if (!bytes || size == 0) return false;
    const std::size_t length = lengthForStatus(bytes[0]);
    if (length == 0 || size < length) return false;
    for (std::size_t i = 0; i < length; ++i) message.bytes[i] = bytes[i];
    message.length = uint8_t(length);
    return true;
}
