/*
 * Wraps the chunk kinds in a small value type that converts to and from the tag text, which must
 * match exactly, case included.
 */
#pragma once

#include <optional>
#include <string>

// The chunk kinds of a MIDI file, by their four-letter tag.
class MIDIFileChunkType {
public:
    enum Value { track, header };

    constexpr MIDIFileChunkType(Value value) : value_(value) {}
    static std::optional<MIDIFileChunkType> make(const std::string& rawValue) {
        if (rawValue == "MTrk") return MIDIFileChunkType(track);
        if (rawValue == "MThd") return MIDIFileChunkType(header);
        return std::nullopt;
    }

    // Being implicit, this lets a chunk type be compared or switched on like the plain enum.
    constexpr operator Value() const { return value_; }
    std::string rawValue() const { return value_ == track ? "MTrk" : "MThd"; }

private:
    Value value_;
};
