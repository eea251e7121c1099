#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A MIDI message: its bytes and a text describing it.
class SXMIDIMessage {
public:
    virtual ~SXMIDIMessage() = default;
    virtual std::vector<uint8_t> data() const = 0;
    virtual std::string description() const = 0;

protected:
    SXMIDIMessage() = default;
    SXMIDIMessage(const SXMIDIMessage&) = default;
    SXMIDIMessage& operator=(const SXMIDIMessage&) = default;
};
