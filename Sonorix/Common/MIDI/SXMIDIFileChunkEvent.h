#pragma once

#include "MIDITimeFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

// One event of a track chunk as the MIDI file reader cuts it out: its delta time (as stored) followed
// by its own bytes, with the running status in force when the event has no status byte of its own.
struct SXMIDIFileChunkEvent {
    std::vector<uint8_t> data;
    MIDITimeFormat timeFormat = MIDITimeFormat::ticksPerBeat;
    int timeDivision = 0;
    std::optional<uint8_t> runningStatus;
    int64_t timeOffset = 0;  // ticks of all earlier events of the chunk

    uint32_t deltaTime() const;
    std::vector<uint8_t> eventData() const;
    double positionInBeats() const;
    // The position of the byte that tells the event's kind (the meta type after 0xFF).
    std::optional<std::size_t> typeIndex() const;

private:
    std::size_t deltaLength() const;
};
