/*
 * Builds events from raw bytes, platform packets, file events and Bluetooth data, and reads their
 * fields back. An event keeps its bytes and a time offset; input that yields no message leaves the
 * bytes empty. Raw bytes run through fromBytes(), which also serves the note and controller
 * makers, while packets go through fromPacket(), which hands SysEx to a gatherer. The two
 * constructors use the shared hub's SysEx state, so their result can depend on it.
 */
#include "SXMIDIEvent.h"

#include "SXLog.h"
#include "SXMIDI.h"
#include "SXMIDIMetaEvent.h"
#include "SXMIDIMetaEventType.h"
#include "SXMIDISysExGatherer.h"

#include <algorithm>

namespace {
std::string bracketed(const std::vector<uint8_t>& bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(bytes[i]);
    }
    return text + "]";
}
}  // namespace

SXMIDIEvent SXMIDIEvent::fromBytes(const std::vector<uint8_t>& data, MIDITimeStamp offset, bool gatheringSysEx) {
    SXMIDIEvent event;
    event.offset_ = offset;
    if (gatheringSysEx) {
        // While gathering, only data up to and including 0xF7 counts; without that end byte the
        // event stays empty.
        auto end = std::find(data.begin(), data.end(), uint8_t{0xF7});
        if (end != data.end()) event.data_.assign(data.begin(), end + 1);
        return event;
    }
    if (data.empty()) return event;
    uint8_t first = data[0];
    if (first >= 0xF0) {
        if (SXMIDISystemCommand::make(first)) event.data_ = data;
        return event;
    }
    if (first >= 0x80) {
        event.data_.reserve(data.size());
        event.data_.push_back(first);
        // Data bytes are cut to seven bits so that none can look like a status byte: 200 becomes
        // 72.
        for (std::size_t i = 1; i < data.size(); ++i) event.data_.push_back(data[i] & 0x7F);
        return event;
    }
    // Without a leading status byte nothing is stored; a known meta type is only logged.
    if (auto meta = SXMIDIMetaEventType::make(first))
        SXLogTo(SXSettings::midi(), OSLogType::info, "is meta event " + meta->description());
    return event;
}

SXMIDIEvent::SXMIDIEvent(const std::vector<uint8_t>& data, MIDITimeStamp offset)
    : SXMIDIEvent(fromBytes(data, offset, SXMIDI::shared()->isReceivingSysEx())) {}

SXMIDIEvent SXMIDIEvent::fromPacket(const MIDIPacket& packet, SXMIDISysExGatherer& gatherer) {
    SXMIDIEvent event;
    event.offset_ = packet.timeStamp;
    std::size_t length = packet.length;
    const uint8_t* bytes = MIDIPacketBytes(&packet);
    if (length == 0) return event;
    uint8_t s = bytes[0];
    // Clamped to the packet, so that take(3) does not read past the end of a two-byte program
    // change.
    auto take = [&](std::size_t count) { event.data_.assign(bytes, bytes + std::min(count, length)); };
    if (s < 0xF0) {
        take(3);
    } else if (s == 0xF0) {
        gatherer.start({0xF0});
        // Starts at 1 because 0xF0 is already in the gatherer. Only a complete step fills the
        // event; a real-time byte just moves the position on.
        std::size_t position = 1;
        for (;;) {
            auto step = gatherer.feed(bytes, length, position);
            if (step.kind == SXMIDISysExGatherer::Step::realTime) {
                position = step.next;  // a real-time byte inside the message is not part of it
                continue;
            }
            if (step.kind == SXMIDISysExGatherer::Step::complete) event.data_ = std::move(step.message);
            break;
        }
    } else if (s == 0xF1 || s == 0xF3) {
        take(2);
    } else if (s == 0xF2) {
        take(3);
    } else if (s == 0xF6 || s == 0xF8 || s >= 0xFA) {
        // These stand alone. 0xFD is left empty, as are 0xF4, 0xF5, 0xF7 and 0xF9, which match no
        // branch.
        if (s != 0xFD) take(1);
    }
    return event;
}

SXMIDIEvent::SXMIDIEvent(const MIDIPacket& packet) : SXMIDIEvent(fromPacket(packet, SXMIDI::shared()->sysExGatherer())) {}

std::optional<SXMIDIEvent> SXMIDIEvent::make(const SXMIDIFileChunkEvent& fileChunkEvent) {
    std::vector<uint8_t> bytes;
    // File events may leave out a repeated status byte; it is put back so that the bytes form a
    // whole message.
    if (fileChunkEvent.runningStatus) bytes.push_back(*fileChunkEvent.runningStatus);
    auto own = fileChunkEvent.eventData();
    bytes.insert(bytes.end(), own.begin(), own.end());
    // In a file 0xFF opens a meta event, which is not a message to send.
    if (bytes.empty() || bytes[0] == 0xFF) return std::nullopt;
    SXMIDIEvent event(bytes, 0);
    if (fileChunkEvent.timeFormat == MIDITimeFormat::ticksPerBeat)
        event.positionInBeats_ = fileChunkEvent.positionInBeats();
    return event;
}

// The channel counts from 0 and must be at most 15, since it is added to the status: channel 9
// gives 0x99, but 16 would give 0xA0, another message type. The makers below add it the same way.
SXMIDIEvent SXMIDIEvent::noteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel) {
    return SXMIDIEvent({static_cast<uint8_t>(0x90 + channel), noteNumber, velocity}, 0);
}
SXMIDIEvent SXMIDIEvent::noteOff(uint8_t noteNumber, uint8_t velocity, uint8_t channel) {
    return SXMIDIEvent({static_cast<uint8_t>(0x80 + channel), noteNumber, velocity}, 0);
}
SXMIDIEvent SXMIDIEvent::programChange(uint8_t program, uint8_t channel) {
    return SXMIDIEvent({static_cast<uint8_t>(0xC0 + channel), program}, 0);
}
SXMIDIEvent SXMIDIEvent::controllerChange(uint8_t controller, uint8_t value, uint8_t channel) {
    return SXMIDIEvent({static_cast<uint8_t>(0xB0 + channel), controller, value}, 0);
}

std::vector<SXMIDIEvent> SXMIDIEvent::midiEventsFrom(const MIDIPacketList* packetList) {
    std::vector<SXMIDIEvent> events;
    if (!packetList) return events;
    const MIDIPacket* packet = &packetList->packet[0];
    for (uint32_t i = 0; i < packetList->numPackets; ++i) {
        events.emplace_back(*packet);
        // Packets vary in length, so the next one is found from the current one and not by index.
        packet = MIDIPacketNext(packet);
    }
    return events;
}

// Skips the header and first timestamp, then splits the rest into messages. After 80 80, the bytes
// 90 3C 64 81 40 00 give 90 3C 64; 81 is dropped as a timestamp, and 40 00 reuses the running
// status to give 90 40 00. An unfinished message at the end is dropped.
std::vector<SXMIDIEvent> SXMIDIEvent::generateFrom(const std::vector<uint8_t>& bluetoothData) {
    std::vector<SXMIDIEvent> events;
    if (bluetoothData.size() < 3 || !(bluetoothData[1] & 0x80)) return events;
    uint8_t runningStatus = 0;
    bool timestampNext = false;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<uint8_t> message;
    for (std::size_t i = 2; i < bluetoothData.size(); ++i) {
        uint8_t b = bluetoothData[i];
        if ((b & 0x80) && timestampNext) {
            timestampNext = false;
            continue;
        }
        if (b & 0x80) {
            runningStatus = b;
            message.push_back(b);
        } else {
            if (message.empty()) message.push_back(runningStatus);
            message.push_back(b);
        }
        if ((runningStatus != 0xF0 && message.size() == 3) || b == 0xF7) {
            messages.push_back(std::move(message));
            // A moved-from vector has no promised content, and the empty() test above relies on it
            // being empty.
            message.clear();
            timestampNext = true;
        }
    }
    for (const auto& bytes : messages) events.emplace_back(bytes, 0);
    return events;
}

std::vector<uint8_t> SXMIDIEvent::packetBytes(const MIDIPacket& packet) {
    const uint8_t* bytes = MIDIPacketBytes(&packet);
    return std::vector<uint8_t>(bytes, bytes + packet.length);
}

std::optional<SXMIDIStatus> SXMIDIEvent::status() const {
    if (data_.empty()) return std::nullopt;
    return SXMIDIStatus::make(data_[0]);
}

std::optional<uint8_t> SXMIDIEvent::channel() const {
    if (!status()) return std::nullopt;
    return static_cast<uint8_t>(data_[0] & 0x0F);
}

std::optional<SXMIDISystemCommand> SXMIDIEvent::command() const {
    // 0xFF is left out so that description() can try the bytes as a meta event.
    if (data_.empty() || data_[0] == 0xFF) return std::nullopt;
    return SXMIDISystemCommand::make(data_[0]);
}

std::optional<uint8_t> SXMIDIEvent::noteNumber() const {
    auto kind = status() ? status()->type() : std::nullopt;
    if (!kind || (*kind != SXMIDIStatusType::noteOn && *kind != SXMIDIStatusType::noteOff) || data_.size() < 2)
        return std::nullopt;
    return data_[1];
}

std::optional<uint16_t> SXMIDIEvent::pitchbendAmount() const {
    auto kind = status() ? status()->type() : std::nullopt;
    if (!kind || *kind != SXMIDIStatusType::pitchWheel || data_.size() < 3) return std::nullopt;
    // The low seven bits come first: 0 and 64 give 8192, the centre, and 127 twice gives 16383.
    return static_cast<uint16_t>(data_[1] + data_[2] * 128);
}

std::vector<std::vector<uint8_t>> SXMIDIEvent::internalPackets() const {
    std::vector<std::vector<uint8_t>> pieces;
    // 600 bytes give pieces of 256, 256 and 88.
    for (std::size_t start = 0; start <= data_.size(); start += 256) {
        std::size_t end = std::min(start + 256, data_.size());
        pieces.emplace_back(data_.begin() + static_cast<std::ptrdiff_t>(start),
                            data_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return pieces;
}

std::string SXMIDIEvent::description() const {
    if (auto s = status()) return s->description() + " - " + bracketed(data_);
    if (auto c = command()) return c->description() + " - " + bracketed(data_);
    if (auto meta = SXMIDIMetaEvent::make(data_)) return meta->description() + " - " + bracketed(data_);
    return "Unhandled event " + bracketed(data_);
}
