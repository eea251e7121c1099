#pragma once

#include <cstdint>

// One key a touch lands on: its note number and the velocity the touch plays it with.
struct NoteData {
    std::uint8_t noteNumber = 0;
    std::uint8_t noteVelocity = 0;

    bool operator==(const NoteData&) const = default;
};
