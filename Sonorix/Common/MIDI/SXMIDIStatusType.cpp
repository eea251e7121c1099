/*
 * Maps the high nibble of a status byte to one of the channel message kinds, and gives each kind
 * its name and message length.
 */
#include "SXMIDIStatusType.h"

std::optional<SXMIDIStatusType> SXMIDIStatusType::make(int rawValue) {
    if (rawValue < noteOff || rawValue > pitchWheel) return std::nullopt;
    return SXMIDIStatusType(static_cast<Value>(rawValue));
}

// The shift drops the channel: 0x93 becomes 9, which is noteOn.
std::optional<SXMIDIStatusType> SXMIDIStatusType::from(uint8_t byte) {
    if (byte < 0x80 || byte >= 0xF0) return std::nullopt;
    return make(byte >> 4);
}

std::string SXMIDIStatusType::description() const {
    switch (value_) {
        case noteOff: return "Note Off";
        case noteOn: return "Note On";
        case polyphonicAftertouch: return "Polyphonic Aftertouch / Pressure";
        case controllerChange: return "Control Change";
        case programChange: return "Program Change";
        case channelAftertouch: return "Channel Aftertouch / Pressure";
        case pitchWheel: return "Pitch Wheel";
    }
    return "";
}

// Program change and channel aftertouch carry one data byte after the status, the others two.
int SXMIDIStatusType::length() const {
    return value_ == programChange || value_ == channelAftertouch ? 2 : 3;
}
