#pragma once

#include <cstdint>

// A note's nearest 12-ET note and the 14-bit pitch bend that retunes it.
struct SXTuningTableETNN {
    SXTuningTableETNN(uint8_t nn, int pitchBend) : nn(nn), pitchBend(pitchBend) {}
    uint8_t nn = 60;
    int pitchBend = 8192;
};
