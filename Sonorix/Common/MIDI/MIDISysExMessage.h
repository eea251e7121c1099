#pragma once

#include "SXMIDIMessage.h"

#include <optional>

// One system-exclusive event of a MIDI file: 0xF0, its length as a variable-length quantity, its bytes.
class MIDISysExMessage : public SXMIDIMessage {
public:
    static std::optional<MIDISysExMessage> make(const std::vector<uint8_t>& bytes);

    std::vector<uint8_t> data() const override { return data_; }
    int64_t length() const { return length_; }  // declared length
    std::string description() const override {
        return "MIDI SysEx message " + std::to_string(length_) + " bytes long";
    }

private:
    MIDISysExMessage(std::vector<uint8_t> data, int64_t length) : data_(std::move(data)), length_(length) {}
    std::vector<uint8_t> data_;
    int64_t length_;
};
