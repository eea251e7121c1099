/*
 * Wraps the two time formats in a small value type that converts to and from a raw integer,
 * refusing unknown integers.
 */
#pragma once

#include <optional>

// How a MIDI file counts time.
class MIDITimeFormat {
public:
    enum Value : int { ticksPerBeat = 0, framesPerSecond = 1 };

    constexpr MIDITimeFormat(Value value) : value_(value) {}
    static std::optional<MIDITimeFormat> make(int rawValue) {
        if (rawValue == ticksPerBeat) return MIDITimeFormat(ticksPerBeat);
        if (rawValue == framesPerSecond) return MIDITimeFormat(framesPerSecond);
        return std::nullopt;
    }

    // Being implicit, this lets a format be compared directly with the enum's values.
    constexpr operator Value() const { return value_; }
    int rawValue() const { return value_; }

private:
    Value value_;
};
