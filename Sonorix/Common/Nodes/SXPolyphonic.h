/*
 * An interface for starting notes, either at an explicit frequency or with a per-note adjustment,
 * and for stopping them by number.
 */
#pragma once

#include <cstdint>

// Note entry points of instruments.
class SXPolyphonic {
public:
    virtual ~SXPolyphonic() = default;

    virtual void play(uint8_t noteNumber, uint8_t velocity, double frequency, uint8_t channel) = 0;
    virtual void play(uint8_t noteNumber, uint8_t velocity, uint8_t channel, double perNoteAdjustment) = 0;
    virtual void stop(uint8_t noteNumber) = 0;
};
