#pragma once

#include "SXMIDIMessage.h"
#include "SXMIDIStatusType.h"
#include "SXMIDISystemCommand.h"

#include <cstdint>
#include <optional>

// One status byte; everything else is derived from it.
class SXMIDIStatus : public SXMIDIMessage {
public:
    // A status for 0x80 to 0xEF only.
    static std::optional<SXMIDIStatus> make(uint8_t byte);
    // The kind's base byte plus the channel (added, not masked: channels are 0 to 15).
    SXMIDIStatus(SXMIDIStatusType type, uint8_t channel);
    explicit SXMIDIStatus(SXMIDISystemCommand command);

    uint8_t byte() const { return byte_; }
    std::optional<SXMIDIStatusType> type() const { return SXMIDIStatusType::from(byte_); }
    uint8_t channel() const { return byte_ & 0x0F; }
    int length() const;
    std::vector<uint8_t> data() const override { return {byte_}; }
    std::string description() const override;

    bool operator==(const SXMIDIStatus& other) const { return byte_ == other.byte_; }

private:
    explicit SXMIDIStatus(uint8_t byte) : byte_(byte) {}
    uint8_t byte_;
};
