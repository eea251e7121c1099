#pragma once

#include <cstdint>

// One parameter of a built-in effect unit as the platform publishes it: its identifier, its range, its value at
// creation, and whether it can be written (meters are read-only).
struct BuiltInParameter {
    uint32_t id;
    const char* name;
    const char* unit;
    float minValue;
    float maxValue;
    float defaultValue;
    bool writable = true;
};
