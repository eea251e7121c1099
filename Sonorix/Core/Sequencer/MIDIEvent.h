#pragma once

#include <cstdint>

// One MIDI message of a sequencer pattern, at a position in beats from the pattern's start.
struct MIDIEvent {
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    double beat = 0;
};
