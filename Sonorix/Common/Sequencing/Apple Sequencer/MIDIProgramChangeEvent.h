#pragma once

#include "MusicSequenceTypes.h"

#include <cstdint>

// A program change of a track: when, on which channel, to which program.
struct MIDIProgramChangeEvent {
    MusicTimeStamp time = 0;
    uint8_t channel = 0;
    uint8_t number = 0;
    bool operator==(const MIDIProgramChangeEvent&) const = default;
};
