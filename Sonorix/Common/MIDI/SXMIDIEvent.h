#pragma once

#include "MIDIPacketList.h"
#include "SXMIDIFileChunkEvent.h"
#include "SXMIDIMessage.h"
#include "SXMIDIStatus.h"
#include "SXMIDISystemCommand.h"

#include <optional>
#include <vector>

class SXMIDISysExGatherer;

// One MIDI message: its bytes, an optional position in beats and a time offset (a packet time stamp or 0).
class SXMIDIEvent : public SXMIDIMessage {
public:
    SXMIDIEvent() = default;
    // From bytes: while the shared hub gathers a SysEx message the bytes are cut after the first 0xF7;
    // otherwise a channel message's data bytes are masked to 7 bits, system messages kept, the rest empty.
    SXMIDIEvent(const std::vector<uint8_t>& data, MIDITimeStamp offset);
    // From one packet (its time stamp is the offset); a 0xF0 drives the shared hub's SysEx gathering.
    // Reads only within the packet's length.
    explicit SXMIDIEvent(const MIDIPacket& packet);
    static std::optional<SXMIDIEvent> make(const SXMIDIFileChunkEvent& fileChunkEvent);

    static SXMIDIEvent noteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel);
    static SXMIDIEvent noteOff(uint8_t noteNumber, uint8_t velocity, uint8_t channel);
    static SXMIDIEvent programChange(uint8_t program, uint8_t channel);
    static SXMIDIEvent controllerChange(uint8_t controller, uint8_t value, uint8_t channel);

    // One event per packet, each by the packet initialiser.
    static std::vector<SXMIDIEvent> midiEventsFrom(const MIDIPacketList* packetList);
    static std::vector<SXMIDIEvent> generateFrom(const std::vector<uint8_t>& bluetoothData);
    // All `length` data bytes of a packet.
    static std::vector<uint8_t> packetBytes(const MIDIPacket& packet);

    // The byte rule of the bytes initialiser with the gathering state given, for the receive paths that
    // keep their own.
    static SXMIDIEvent fromBytes(const std::vector<uint8_t>& data, MIDITimeStamp offset, bool gatheringSysEx);
    // The packet rule against a given gatherer.
    static SXMIDIEvent fromPacket(const MIDIPacket& packet, SXMIDISysExGatherer& gatherer);

    std::vector<uint8_t> data() const override { return data_; }
    void setData(std::vector<uint8_t> data) { data_ = std::move(data); }
    const std::vector<uint8_t>& bytes() const { return data_; }
    std::optional<double> positionInBeats() const { return positionInBeats_; }
    void setPositionInBeats(std::optional<double> position) { positionInBeats_ = position; }
    MIDITimeStamp offset() const { return offset_; }
    void setOffset(MIDITimeStamp offset) { offset_ = offset; }

    int length() const { return static_cast<int>(data_.size()); }
    std::optional<SXMIDIStatus> status() const;
    std::optional<uint8_t> channel() const;
    std::optional<SXMIDISystemCommand> command() const;
    std::optional<uint8_t> noteNumber() const;
    std::optional<uint16_t> pitchbendAmount() const;
    std::vector<std::vector<uint8_t>> internalPackets() const;
    std::string description() const override;

    bool operator==(const SXMIDIEvent& other) const {
        return data_ == other.data_ && positionInBeats_ == other.positionInBeats_ && offset_ == other.offset_;
    }

private:
    std::vector<uint8_t> data_;
    std::optional<double> positionInBeats_;
    MIDITimeStamp offset_ = 0;
};
