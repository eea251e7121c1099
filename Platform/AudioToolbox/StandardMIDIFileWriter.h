#pragma once

#include "MusicTrackEvent.h"

#include <optional>
#include <vector>

// Writes tracks of events as a format-1 Standard MIDI File: the tempo track first, then the others, each
// ending at its length or its last event. Note messages become a note-on and a note-off (with the release
// velocity; a note-off comes before other events of its tick); tempo events set-tempo meta events; raw data
// system-exclusive events. Channels are masked to four bits and data bytes to seven.
class StandardMIDIFileWriter {
public:
    struct Track {
        const std::vector<MusicTrackEvent>* events;
        MusicTimeStamp length;
    };

    // None when an event lies too far after the one before it for a delta time, or holds more data than a
    // length can say (both beyond 0x0FFFFFFF).
    static std::optional<std::vector<UInt8>> write(UInt16 division, const Track& tempoTrack,
                                                   const std::vector<Track>& tracks);
};
