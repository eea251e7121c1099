#pragma once

#include <cstdint>

// What the instrument's on-screen keyboard tells its delegate: a key starts or stops sounding. The keyboard
// passes sample offset 0.
class SXKeyboardDelegate {
public:
    virtual ~SXKeyboardDelegate() = default;

    virtual void noteOn(uint8_t note, uint8_t velocity, uint64_t offset) = 0;
    virtual void noteOff(uint8_t note, uint64_t offset) = 0;
};
