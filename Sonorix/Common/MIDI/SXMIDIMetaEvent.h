#pragma once

#include "SXMIDIMessage.h"
#include "SXMIDIMetaEventType.h"

#include <optional>
#include <string>

// One meta event of a MIDI file: 0xFF, its type, its length as a variable-length quantity, its data.
class SXMIDIMetaEvent : public SXMIDIMessage {
public:
    // From bytes that start at a meta event and may run on past it. A declared length running past the
    // end only shortens `data`.
    static std::optional<SXMIDIMetaEvent> make(const std::vector<uint8_t>& data);

    std::optional<double> positionInBeats;

    std::vector<uint8_t> data() const override { return data_; }
    SXMIDIMetaEventType type() const { return type_; }
    int64_t length() const { return length_; }  // declared data length
    // The last `length` bytes as UTF-8 text; none when they are not valid UTF-8.
    std::optional<std::string> name() const;
    std::string description() const override;

private:
    SXMIDIMetaEvent(std::vector<uint8_t> data, SXMIDIMetaEventType type, int64_t length)
        : data_(std::move(data)), type_(type), length_(length) {}
    std::vector<uint8_t> data_;
    SXMIDIMetaEventType type_;
    int64_t length_;
};
