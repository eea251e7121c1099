#pragma once

#include "AUAudioUnit.h"
#include "MusicSequenceTypes.h"

#include <functional>
#include <vector>

// What stands behind a graph-node identifier. No audio processing graph exists here, so a track routed to a
// node (MusicTrackSetDestNode) reaches whatever receiver is registered for that identifier; a player drops
// events for an identifier that has none. Receivers are called on the player's thread.
class MusicNodeReceivers {
public:
    // One MIDI message: a channel message of two or three bytes, or system-exclusive bytes.
    using Receiver = std::function<void(const std::vector<UInt8>& message)>;

    // Replaces the node's receiver; a null receiver removes it.
    static void set(AUNode node, Receiver receiver);
    // Channel messages go to the unit through MusicDeviceMIDIEvent, at the start of its next render cycle;
    // system-exclusive data is dropped. The unit must outlive its entry.
    static void setAudioUnit(AUNode node, AudioUnit unit);
    static void remove(AUNode node);
    static Receiver find(AUNode node);
};
