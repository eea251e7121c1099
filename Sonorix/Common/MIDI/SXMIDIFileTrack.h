#pragma once

#include "MIDIFileTrackChunk.h"
#include "SXMIDIEvent.h"
#include "SXMIDIMetaEvent.h"

#include <optional>
#include <string>
#include <vector>

// One track of a MIDI file, read from its chunk: its MIDI events, channel events, meta events with
// their positions in beats, its length in beats and its name. Every answer parses the chunk again.
class SXMIDIFileTrack {
public:
    explicit SXMIDIFileTrack(MIDIFileTrackChunk chunk) : chunk_(std::move(chunk)) {}

    const MIDIFileTrackChunk& chunk() const { return chunk_; }

    // Every chunk event that converts to a MIDI event with bytes (meta events do not), in file order.
    std::vector<SXMIDIEvent> events() const;
    // Those of events() whose first byte is a channel status, 0x80 to 0xEF.
    std::vector<SXMIDIEvent> channelEvents() const;
    // The meta events, each with its position in beats (absent when the track counts SMPTE frames).
    std::vector<SXMIDIMetaEvent> metaEvents() const;
    // The position in beats of the last meta event (normally the end of track); 0 without one.
    double length() const;
    // The text of the first track-name meta event; none without one or when it is not UTF-8.
    std::optional<std::string> name() const;

private:
    MIDIFileTrackChunk chunk_;
};
