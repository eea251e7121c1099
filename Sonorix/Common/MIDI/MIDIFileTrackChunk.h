#pragma once

#include "MIDITimeFormat.h"
#include "SXMIDIFileChunk.h"
#include "SXMIDIFileChunkEvent.h"

#include <vector>

// A track chunk ("MTrk") of a MIDI file. Its positions count 480 ticks to the beat whatever the file's
// header says.
class MIDIFileTrackChunk : public SXMIDIFileChunk {
public:
    // From the bytes of the file from the chunk's start to its end; keeps only the chunk's own bytes.
    static std::optional<MIDIFileTrackChunk> make(std::span<const uint8_t> data);

    MIDITimeFormat timeFormat() const { return timeFormat_; }
    void setTimeFormat(MIDITimeFormat format) { timeFormat_ = format; }
    int timeDivision() const { return timeDivision_; }
    void setTimeDivision(int division) { timeDivision_ = division; }

    // The track's events in file order: each a delta time followed by a meta event, a system-exclusive
    // event or a channel message, whose status may be left out under running status. At a byte that
    // starts none of them the parse stops with a log line and gives the events read before it.
    std::vector<SXMIDIFileChunkEvent> chunkEvents() const;

private:
    using SXMIDIFileChunk::SXMIDIFileChunk;
    MIDITimeFormat timeFormat_ = MIDITimeFormat::ticksPerBeat;
    int timeDivision_ = 480;
};
