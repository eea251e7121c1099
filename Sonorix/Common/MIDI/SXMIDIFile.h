#pragma once

#include "MIDIFileHeaderChunk.h"
#include "MIDIFileTrackChunk.h"
#include "MIDITimeFormat.h"
#include "SXMIDIFileTempoTrack.h"
#include "SXMIDIFileTrack.h"
#include "URL.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// A Standard MIDI File read whole into memory and cut into its header and track chunks. Every answer is
// computed from the chunks when asked. The file is outside input: a chunk is taken only when its whole
// declared length lies within the file, and reading stops at the first bytes that form no chunk, keeping
// the chunks before them.
class SXMIDIFile {
public:
    using Chunk = std::variant<MIDIFileHeaderChunk, MIDIFileTrackChunk>;

    // Never fails: a file that cannot be read has its name and no chunks.
    explicit SXMIDIFile(const URL& url);
    explicit SXMIDIFile(const std::string& path);
    // From bytes already in memory, under the given name.
    SXMIDIFile(std::string filename, std::span<const uint8_t> bytes);

    const std::string& filename() const { return filename_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }

    std::optional<MIDIFileHeaderChunk> headerChunk() const;
    // 0 without a header.
    int format() const;
    int numberOfTracks() const;
    uint16_t timeDivision() const;
    // SMPTE frames when bit 15 of the division is set, else ticks per beat; none without a header.
    std::optional<MIDITimeFormat> timeFormat() const;
    std::optional<int> ticksPerBeat() const;
    std::optional<int> framesPerSecond() const;
    std::optional<int> ticksPerFrame() const;

    // The chunks after the leading valid header chunks, when all of them are track chunks; else none.
    std::vector<MIDIFileTrackChunk> trackChunks() const;
    // One track per track chunk; a format-1 file leaves out the first (its tempo track).
    std::vector<SXMIDIFileTrack> tracks() const;
    // A format-1 file's first track chunk, when it holds a set-tempo event.
    std::optional<SXMIDIFileTempoTrack> tempoTrack() const;

private:
    void read(std::span<const uint8_t> bytes);
    // The header's time division, when the file has a header that holds one.
    std::optional<uint16_t> division() const;

    std::string filename_;
    std::vector<Chunk> chunks_;
};
