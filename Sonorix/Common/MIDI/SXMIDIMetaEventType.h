/*
 * Wraps the meta event type byte in a small value class that behaves like its enum but can carry
 * methods. Raw bytes come in through make, which may refuse them; enumerators convert implicitly.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The kinds of meta event, by the type byte that follows 0xFF in a MIDI file.
class SXMIDIMetaEventType {
public:
    enum Value : uint8_t {
        sequenceNumber = 0x00,
        textEvent = 0x01,
        copyright = 0x02,
        trackName = 0x03,
        instrumentName = 0x04,
        lyric = 0x05,
        marker = 0x06,
        cuePoint = 0x07,
        programName = 0x08,
        devicePortName = 0x09,
        metaEvent10 = 0x0A,
        metaEvent12 = 0x0C,
        channelPrefix = 0x20,
        midiPort = 0x21,
        endOfTrack = 0x2F,
        setTempo = 0x51,
        smtpeOffset = 0x54,
        timeSignature = 0x58,
        keySignature = 0x59,
        sequencerSpecificMetaEvent = 0x7F,
    };

    constexpr SXMIDIMetaEventType(Value value) : value_(value) {}
    static std::optional<SXMIDIMetaEventType> make(uint8_t rawValue);

    // Lets an object be used directly in a switch over the enumerators, as
    // SXMIDIMetaEvent::description does.
    constexpr operator Value() const { return value_; }
    uint8_t rawValue() const { return value_; }
    std::string description() const;

private:
    Value value_;
};
