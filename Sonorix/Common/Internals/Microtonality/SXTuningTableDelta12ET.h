#pragma once

#include <cstdint>

// A note's nearest 12-ET note and its deviation from it in cents.
struct SXTuningTableDelta12ET {
    SXTuningTableDelta12ET(uint8_t nn, double cents) : nn(nn), cents(cents) {}
    uint8_t nn = 60;
    double cents = 0;
};
