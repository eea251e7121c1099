#pragma once

#include "MusicTrackEvent.h"

#include <span>
#include <variant>
#include <vector>

// Reads a Standard MIDI File into the events of a sequence. The bytes are outside input: every length and
// variable-length number is checked against the bytes left, each byte is read once, and a file that breaks
// off or holds what no such file holds is refused whole.
//
// Format 0 and 1 with a ticks-per-beat division. Times become beats (ticks / division). Tempo and
// time-signature meta events go to the tempo track, and so does all of a format-1 file's first track; a
// note-on and its note-off (or note-on of velocity 0) on the same channel and key become one note message,
// paired first in first out, carrying the note-off's velocity as release velocity (a note still open at its
// track's end ends there); other channel messages become channel messages, system-exclusive data raw data,
// other meta events meta events. A track's end-of-track event gives its length. Running status holds across
// meta events and ends at system-exclusive ones.
class StandardMIDIFileReader {
public:
    struct Track {
        std::vector<MusicTrackEvent> events;  // in time order
        MusicTimeStamp length = 0;
    };
    struct Sequence {
        UInt16 division = 0;  // ticks per beat
        Track tempoTrack;
        std::vector<Track> tracks;
    };

    // The sequence, or the status that refuses the bytes.
    static std::variant<Sequence, OSStatus> read(std::span<const UInt8> bytes);
};
