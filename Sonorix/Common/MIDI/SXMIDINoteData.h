#pragma once

#include "SXDuration.h"

#include <cstdint>
#include <string>

// A note to be placed in a sequence: number, velocity, channel, and its duration and position in beats.
struct SXMIDINoteData {
    uint8_t noteNumber = 0;
    uint8_t velocity = 0;
    uint8_t channel = 0;
    SXDuration duration{0, 60};
    SXDuration position{0, 60};

    // Five lines: "note: 60", "velocity: 100", "channel: 0", "duration: 1.0", "position: 2.0".
    std::string description() const;
    // All five equal, the durations and positions by their beats.
    bool operator==(const SXMIDINoteData& other) const = default;
};
