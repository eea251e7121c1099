/*
 * Maps raw type bytes to known meta event types and those types to display names. Both switches
 * list the enumerators by hand, so a new type has to be added to each of them as well as to the
 * enum.
 */
#include "SXMIDIMetaEventType.h"

// Casting happens only after a case has matched, so a byte with no enumerator, such as 0x0B, gives
// nullopt and SXMIDIMetaEvent::make refuses the event.
std::optional<SXMIDIMetaEventType> SXMIDIMetaEventType::make(uint8_t rawValue) {
    switch (rawValue) {
        case sequenceNumber: case textEvent: case copyright: case trackName: case instrumentName: case lyric:
        case marker: case cuePoint: case programName: case devicePortName: case metaEvent10: case metaEvent12:
        case channelPrefix: case midiPort: case endOfTrack: case setTempo: case smtpeOffset: case timeSignature:
        case keySignature: case sequencerSpecificMetaEvent:
            return SXMIDIMetaEventType(static_cast<Value>(rawValue));
        default:
            return std::nullopt;
    }
}

std::string SXMIDIMetaEventType::description() const {
    switch (value_) {
        case sequenceNumber: return "Sequence Number";
        case textEvent: return "Text Event";
        case copyright: return "Copyright";
        case trackName: return "Track Name";
        case instrumentName: return "Instrument Name";
        case lyric: return "Lyric";
        case marker: return "Marker";
        case cuePoint: return "Cue Point";
        case programName: return "Program Name";
        case devicePortName: return "Device (Port) Name";
        case metaEvent10: return "Meta Event 10";
        case metaEvent12: return "Meta Event 12";
        case channelPrefix: return "Channel Prefix";
        case midiPort: return "MIDI Port";
        case endOfTrack: return "End of Track";
        case setTempo: return "Set Tempo";
        case smtpeOffset: return "SMPTE Offset";
        case timeSignature: return "Time Signature";
        case keySignature: return "Key Signature";
        case sequencerSpecificMetaEvent: return "Sequence Specific";
    }
    // Reached only by a Value outside the enumerators, which make does not produce.
    return "";
}
