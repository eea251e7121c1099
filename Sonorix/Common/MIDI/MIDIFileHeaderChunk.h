#pragma once

#include "SXMIDIFileChunk.h"

// The header chunk ("MThd") of a MIDI file: format, number of tracks and time division, each a 16-bit
// big-endian number of the body. A body too short for a field leaves that field absent.
class MIDIFileHeaderChunk : public SXMIDIFileChunk {
public:
    // From the bytes of the file from the chunk's start to its end; keeps only the chunk's own bytes.
    static std::optional<MIDIFileHeaderChunk> make(std::span<const uint8_t> data);

    std::optional<uint16_t> format() const { return field(0); }
    std::optional<uint16_t> numberOfTracks() const { return field(2); }
    std::optional<uint16_t> timeDivision() const { return field(4); }

private:
    using SXMIDIFileChunk::SXMIDIFileChunk;
    std::optional<uint16_t> field(std::size_t offset) const;
};
