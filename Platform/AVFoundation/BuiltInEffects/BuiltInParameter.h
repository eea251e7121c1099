#pragma once

#include <cstdint>

// One parameter of a built-in effect unit as the platform publishes it: its identifier, its range, its value at
// creation, whether it can be written (meters are read-only) and how it moves under a parameter ramp.
struct BuiltInParameter {
    // A continuous value glides to a new one; a choice or a count (a room type, a number of reflections) steps
    // there at once, since the values in between are other settings altogether.
    enum class Motion { glides, steps };

    uint32_t id;
    const char* name;
    const char* unit;
    float minValue;
    float maxValue;
    float defaultValue;
    bool writable = true;
    Motion motion = Motion::glides;
};
