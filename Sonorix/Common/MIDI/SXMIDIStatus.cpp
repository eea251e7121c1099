/*
 * Packs a message kind and channel, or a system command, into one status byte and reads length and
 * text back from it.
 */
#include "SXMIDIStatus.h"

std::optional<SXMIDIStatus> SXMIDIStatus::make(uint8_t byte) {
    if (byte < 0x80 || byte >= 0xF0) return std::nullopt;
    return SXMIDIStatus(byte);
}

// Note on (9) with channel 3 gives 0x90 + 3 = 0x93; a channel above 15 would carry into the kind.
SXMIDIStatus::SXMIDIStatus(SXMIDIStatusType type, uint8_t channel)
    : byte_(static_cast<uint8_t>((type.rawValue() << 4) + channel)) {}

SXMIDIStatus::SXMIDIStatus(SXMIDISystemCommand command) : byte_(command.byte()) {}

// System bytes have no channel kind, so they give 0.
int SXMIDIStatus::length() const {
    auto kind = type();
    return kind ? kind->length() : 0;
}

std::string SXMIDIStatus::description() const {
    if (auto kind = type()) return kind->description() + " channel " + std::to_string(channel());
    if (auto command = SXMIDISystemCommand::make(byte_)) return "Command: " + command->description();
    return "Invalid message";
}
