/*
 * Takes the bytes of a MIDI file, cuts them once into header and track chunks, and answers from
 * those chunks afterwards. The constructors lead to read(), which appends to chunks_; the queries
 * after it only look at that list and return copies. Format, track count and time division go
 * through headerChunk(), while the tracks and the tempo track go through trackChunks(). A missing
 * chunk shows up as 0, an empty list or no value, not as an error.
 */
#include "SXMIDIFile.h"

#include "SXLog.h"

#include <exception>
#include <fstream>
#include <iterator>

namespace {
const SXMIDIFileChunk& asChunk(const SXMIDIFile::Chunk& chunk) {
    return std::visit([](const auto& c) -> const SXMIDIFileChunk& { return c; }, chunk);
}
}  // namespace

SXMIDIFile::SXMIDIFile(const URL& url) : filename_(url.lastPathComponent()) {
    std::vector<uint8_t> bytes;
    try {
        std::ifstream in(url.fileSystemPath(), std::ios::binary);
        if (!in) return;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return;
    } catch (const std::exception&) {
        return;  // a folder, or a read error: a file that cannot be read
    }
    read(bytes);
}

SXMIDIFile::SXMIDIFile(const std::string& path) : SXMIDIFile(URL::fileURLWithPath(path)) {}

SXMIDIFile::SXMIDIFile(std::string filename, std::span<const uint8_t> bytes) : filename_(std::move(filename)) {
    read(bytes);
}

// Each accepted chunk moves position on by its whole size, so a header of 8 + 6 bytes puts the
// next try at byte 14. The header is tried before the track at every step, so chunks_ keeps file
// order.
void SXMIDIFile::read(std::span<const uint8_t> bytes) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        const auto rest = bytes.subspan(position);
        if (auto header = MIDIFileHeaderChunk::make(rest)) {
            position += header->rawData().size();
            chunks_.emplace_back(std::move(*header));
        } else if (auto track = MIDIFileTrackChunk::make(rest)) {
            position += track->rawData().size();
            chunks_.emplace_back(std::move(*track));
        } else {
            // Reading on from here could only find the same bytes again: keep what was read.
            SXLogTo(SXSettings::midi(), OSLogType::info,
                    "error parsing midi file - byte is " + std::to_string(rest[0]) + ", processed " +
                        std::to_string(position) + " of " + std::to_string(bytes.size()));
            return;
        }
    }
}

std::optional<MIDIFileHeaderChunk> SXMIDIFile::headerChunk() const {
    for (const auto& chunk : chunks_)
        if (auto header = std::get_if<MIDIFileHeaderChunk>(&chunk); header && header->isHeader()) return *header;
    return std::nullopt;
}

int SXMIDIFile::format() const {
    auto header = headerChunk();
    return header ? header->format().value_or(0) : 0;
}

int SXMIDIFile::numberOfTracks() const {
    auto header = headerChunk();
    return header ? header->numberOfTracks().value_or(0) : 0;
}

std::optional<uint16_t> SXMIDIFile::division() const {
    auto header = headerChunk();
    return header ? header->timeDivision() : std::nullopt;
}

uint16_t SXMIDIFile::timeDivision() const { return division().value_or(0); }

std::optional<MIDITimeFormat> SXMIDIFile::timeFormat() const {
    auto value = division();
    if (!value) return std::nullopt;
    // Bit 15 picks the meaning of the division: 0x01E0 is 480 ticks per beat, while 0xE728 has the
    // bit set and counts frames.
    return *value & 0x8000 ? MIDITimeFormat::framesPerSecond : MIDITimeFormat::ticksPerBeat;
}

std::optional<int> SXMIDIFile::ticksPerBeat() const {
    auto value = division();
    if (!value || *value & 0x8000) return std::nullopt;
    return *value;
}

std::optional<int> SXMIDIFile::framesPerSecond() const {
    auto value = division();
    if (!value || !(*value & 0x8000)) return std::nullopt;
    // The high byte is a negative frame rate in two's complement, so it must be read as signed
    // before the sign is turned: 0xE7 is -25, giving 25.
    return -static_cast<int>(static_cast<int8_t>(*value >> 8));
}

std::optional<int> SXMIDIFile::ticksPerFrame() const {
    auto value = division();
    if (!value || !(*value & 0x8000)) return std::nullopt;
    return *value & 0xFF;
}

std::vector<MIDIFileTrackChunk> SXMIDIFile::trackChunks() const {
    auto it = chunks_.begin();
    while (it != chunks_.end() && asChunk(*it).isHeader() && asChunk(*it).isValid()) ++it;
    std::vector<MIDIFileTrackChunk> tracks;
    for (; it != chunks_.end(); ++it) {
        const auto* track = std::get_if<MIDIFileTrackChunk>(&*it);
        // One chunk of another kind, such as a second header after a track, empties the whole
        // result rather than ending the list there.
        if (!track || !track->isTrack()) return {};
        tracks.push_back(*track);
    }
    return tracks;
}

std::vector<SXMIDIFileTrack> SXMIDIFile::tracks() const {
    auto chunks = trackChunks();
    auto first = chunks.begin();
    // Needs the header as well as format 1. A format-1 file with a single track chunk therefore
    // gives no tracks here, though tempoTrack() may still find its tempo.
    if (headerChunk() && format() == 1 && first != chunks.end()) ++first;
    std::vector<SXMIDIFileTrack> tracks;
    for (auto it = first; it != chunks.end(); ++it) tracks.emplace_back(*it);
    return tracks;
}

std::optional<SXMIDIFileTempoTrack> SXMIDIFile::tempoTrack() const {
    if (!headerChunk() || format() != 1) return std::nullopt;
    auto chunks = trackChunks();
    if (chunks.empty()) return std::nullopt;
    return SXMIDIFileTempoTrack::make(chunks.front());
}
