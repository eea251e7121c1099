/*
 * Splits a stored track event into its delta time and its own bytes, and works out its place in
 * beats. The length of the variable-length delta tells the other methods where the event's own
 * bytes begin.
 */
#include "SXMIDIFileChunkEvent.h"

#include "MIDIVariableLengthQuantity.h"
#include "SXMIDISystemCommand.h"

std::size_t SXMIDIFileChunkEvent::deltaLength() const {
    return data.empty() ? 0 : static_cast<std::size_t>(MIDIVariableLengthQuantity::read(data).first);
}

uint32_t SXMIDIFileChunkEvent::deltaTime() const {
    return data.empty() ? 0 : MIDIVariableLengthQuantity::read(data).second;
}

std::vector<uint8_t> SXMIDIFileChunkEvent::eventData() const {
    return std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(deltaLength()), data.end());
}

double SXMIDIFileChunkEvent::positionInBeats() const {
    // With 480 ticks per beat, 960 earlier ticks and a delta of 240 give 2.5 beats.
    return (static_cast<double>(timeOffset) + static_cast<double>(deltaTime())) / static_cast<double>(timeDivision);
}

std::optional<std::size_t> SXMIDIFileChunkEvent::typeIndex() const {
    std::size_t first = deltaLength();
    if (data.empty() || first >= data.size()) return std::nullopt;
    uint8_t byte = data[first];
    // For 00 FF 2F 00 the delta takes one byte, 0xFF is at 1 and the result is 2.
    if (byte == 0xFF && first + 1 < data.size()) return first + 1;
    if (byte >= 0xF0 && !SXMIDISystemCommand::make(byte)) return std::nullopt;
    return first;
}
