#pragma once

#include "MIDIPacketList.h"
#include "SXMIDIEvent.h"

#include <optional>
#include <vector>

class SXMIDISysExGatherer;

// The events of one packet, in order, read only within the packet's length. A message cut off by the end
// of the packet is dropped; a data byte where a status is expected ends the packet (no running status).
// SysEx goes through the gatherer of the source the packet came from.
class SXMIDIPacketEventIterator {
public:
    SXMIDIPacketEventIterator(const MIDIPacket& packet, SXMIDISysExGatherer& gatherer)
        : packet_(packet), gatherer_(gatherer) {}

    std::optional<SXMIDIEvent> next();
    std::vector<SXMIDIEvent> all();

private:
    const MIDIPacket& packet_;
    SXMIDISysExGatherer& gatherer_;
    std::size_t consumed_ = 0;
    bool startedHere_ = false;
};

// Calls `body` with each packet of a list, in order.
template <typename Body>
void forEachMIDIPacket(const MIDIPacketList* list, Body&& body) {
    if (!list) return;
    const MIDIPacket* packet = &list->packet[0];
    for (uint32_t i = 0; i < list->numPackets; ++i) {
        body(*packet);
        packet = MIDIPacketNext(packet);
    }
}
