#pragma once

#include "SXMIDIMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The system message kinds, by status byte. 0xF4, 0xF5, 0xF9 and 0xFD have none.
class SXMIDISystemCommand : public SXMIDIMessage {
public:
    enum Value : uint8_t {
        sysEx = 0xF0,
        timeCodeQuarterFrame = 0xF1,
        songPosition = 0xF2,
        songSelect = 0xF3,
        tuneRequest = 0xF6,
        sysExEnd = 0xF7,
        clock = 0xF8,
        start = 0xFA,
        continue_ = 0xFB,  // "continue" is a keyword
        stop = 0xFC,
        activeSensing = 0xFE,
        sysReset = 0xFF,
    };

    SXMIDISystemCommand(Value value) : value_(value) {}
    static std::optional<SXMIDISystemCommand> make(uint8_t rawValue);

    operator Value() const { return value_; }
    uint8_t rawValue() const { return value_; }
    uint8_t byte() const { return value_; }
    std::vector<uint8_t> data() const override { return {value_}; }
    std::string description() const override;

private:
    Value value_;
};

// The three groups of system messages.
enum class SXMIDISystemCommandType { systemRealtime, systemCommon, systemExclusive };
