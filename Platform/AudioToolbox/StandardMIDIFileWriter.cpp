/*
 * Turns lists of timed events into the bytes of a MIDI file. For each track a ChunkBuilder encodes
 * every event into bytes with an absolute tick, then sorts them and writes the gaps between
 * neighbours as delta times. All events of a track must therefore be added before build runs. A
 * value that cannot be encoded makes the chunk, and with it the whole file, come back empty, so a
 * caller never receives part of a file.
 */
#include "StandardMIDIFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The largest number that fits four groups of seven bits (28 bits).
constexpr UInt64 kMaxDelta = 0x0FFFFFFF;

// One encoded event waiting to be sorted. std::sort is not stable, so order keeps events of equal
// tick and rank in the sequence they were added.
struct FileEvent {
    UInt64 tick;
    int rank;  // note-offs (0) before everything else (1) at one tick
    std::size_t order;
    std::vector<UInt8> bytes;  // status onwards
};

// Groups are split off lowest first and written highest first, with the top bit set on all but the
// last: 480 gives 0x60 and then 3, written as 83 60. Zero still writes one byte. Bits above the
// 28th would be lost, so build refuses such values.
void appendVariableLength(std::vector<UInt8>& out, UInt32 value) {
    UInt8 groups[4];
    int count = 0;
    do {
        groups[count++] = UInt8(value & 0x7F);
        value >>= 7;
    } while (value && count < 4);
    while (count-- > 0) out.push_back(UInt8(groups[count] | (count ? 0x80 : 0)));
}

// Writes the lowest bytes of value, highest first: 480 in two bytes is 01 E0.
void appendBigEndian(std::vector<UInt8>& out, UInt32 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(UInt8(value >> (8 * i)));
}

class ChunkBuilder {
public:
    explicit ChunkBuilder(UInt16 division) : division_(division) {}

    // At 480 ticks per beat, 1.5 beats is tick 720. Negative, NaN and huge times become tick 0;
    // the upper bound also keeps the conversion to an integer defined.
    UInt64 tick(MusicTimeStamp beats) const {
        const double ticks = std::round(beats * division_);
        return ticks > 0 && ticks < 1e18 ? UInt64(ticks) : 0;
    }

    void add(MusicTimeStamp beats, int rank, std::vector<UInt8> bytes) {
        events_.push_back({tick(beats), rank, events_.size(), std::move(bytes)});
    }

    void addEvent(const MusicTrackEvent& e) {
        switch (e.type) {
            case kMusicEventType_ExtendedTempo: {
                // 120 beats per minute is 500000 microseconds per beat, bytes 07 A1 20. The clamp
                // holds the result to the three bytes the event has; a tempo of 0 divides to
                // infinity and ends at 0xFFFFFF.
                const double perBeat = std::round(60000000.0 / e.as<ExtendedTempoEvent>().bpm);
                const auto us = UInt32(std::clamp(perBeat, 1.0, double(0xFFFFFF)));
                add(e.time, 1, {0xFF, 0x51, 0x03, UInt8(us >> 16), UInt8(us >> 8), UInt8(us)});
                break;
            }
            case kMusicEventType_Meta: {
                const auto& meta = e.as<MIDIMetaEvent>();
                if (meta.metaEventType == 0x2F) break;  // each chunk gets its own end
                if (meta.dataLength > kMaxDelta) encodable_ = false;
                std::vector<UInt8> bytes{0xFF, meta.metaEventType};
                appendVariableLength(bytes, meta.dataLength);
                const UInt8* data = e.data.data() + offsetof(MIDIMetaEvent, data);
                bytes.insert(bytes.end(), data, data + meta.dataLength);
                add(e.time, 1, std::move(bytes));
                break;
            }
            case kMusicEventType_MIDINoteMessage: {
                const auto& note = e.as<MIDINoteMessage>();
                const UInt8 channel = note.channel & 0x0F, key = note.note & 0x7F;
                add(e.time, 1, {UInt8(0x90 | channel), key, UInt8(note.velocity & 0x7F)});
                // Rank 0 matters when a key is struck again just as it ends: with one note ending
                // and the next starting at tick 480, the off goes first and cannot cut the new
                // note.
                add(e.endTime(), 0, {UInt8(0x80 | channel), key, UInt8(note.releaseVelocity & 0x7F)});
                break;
            }
            case kMusicEventType_MIDIChannelMessage: {
                const auto& message = e.as<MIDIChannelMessage>();
                // Only channel statuses 0x80 to 0xEF pass; anything else is dropped without
                // failing the track.
                if (message.status < 0x80 || message.status >= 0xF0) break;
                const UInt8 kind = message.status & 0xF0;
                // Program change and channel pressure carry one data byte; a second would be read
                // as the next delta time.
                if (kind == 0xC0 || kind == 0xD0)
                    add(e.time, 1, {message.status, UInt8(message.data1 & 0x7F)});
                else
                    add(e.time, 1, {message.status, UInt8(message.data1 & 0x7F), UInt8(message.data2 & 0x7F)});
                break;
            }
            case kMusicEventType_MIDIRawData: {
                const auto& raw = e.as<MIDIRawData>();
                const UInt8* data = e.data.data() + offsetof(MIDIRawData, data);
                if (raw.length == 0) break;
                // A leading F0 becomes the event's own status and is not counted in the length: F0
                // 7E 01 F7 is written as F0 03 7E 01 F7. Other data goes whole behind an F7
                // status.
                const bool exclusive = data[0] == 0xF0;
                std::vector<UInt8> bytes{UInt8(exclusive ? 0xF0 : 0xF7)};
                const UInt32 rest = exclusive ? raw.length - 1 : raw.length;
                if (rest > kMaxDelta) encodable_ = false;
                appendVariableLength(bytes, rest);
                bytes.insert(bytes.end(), data + (raw.length - rest), data + raw.length);
                add(e.time, 1, std::move(bytes));
                break;
            }
            default: break;
        }
    }

    // The chunk, ending at the later of `length` and its last event; none when a delta time or a length does
    // not fit.
    std::optional<std::vector<UInt8>> build(MusicTimeStamp length) {
        if (!encodable_) return std::nullopt;
        std::sort(events_.begin(), events_.end(), [](const FileEvent& a, const FileEvent& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            if (a.rank != b.rank) return a.rank < b.rank;
            return a.order < b.order;
        });
        std::vector<UInt8> body;
        UInt64 last = 0;
        for (const auto& e : events_) {
            // The sort keeps this difference from wrapping below zero.
            if (e.tick - last > kMaxDelta) return std::nullopt;
            appendVariableLength(body, UInt32(e.tick - last));
            body.insert(body.end(), e.bytes.begin(), e.bytes.end());
            last = e.tick;
        }
        const UInt64 end = std::max(last, tick(length));
        if (end - last > kMaxDelta) return std::nullopt;
        appendVariableLength(body, UInt32(end - last));
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        // The chunk header has four bytes for the body's size.
        if (body.size() > 0xFFFFFFFFull) return std::nullopt;

        std::vector<UInt8> chunk{'M', 'T', 'r', 'k'};
        appendBigEndian(chunk, UInt32(body.size()), 4);
        chunk.insert(chunk.end(), body.begin(), body.end());
        return chunk;
    }

private:
    UInt16 division_;
    std::vector<FileEvent> events_;
    bool encodable_ = true;  // false once a length does not fit a variable-length number
};

std::optional<std::vector<UInt8>> chunk(UInt16 division, const StandardMIDIFileWriter::Track& track) {
    ChunkBuilder builder(division);
    for (const auto& e : *track.events) builder.addEvent(e);
    return builder.build(track.length);
}

}  // namespace

std::optional<std::vector<UInt8>> StandardMIDIFileWriter::write(UInt16 division, const Track& tempoTrack,
                                                                const std::vector<Track>& tracks) {
    // The count field is 16 bits wide and includes the tempo track.
    if (tracks.size() + 1 > 0xFFFF) return std::nullopt;
    std::vector<UInt8> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendBigEndian(file, UInt32(tracks.size() + 1), 2);
    appendBigEndian(file, division, 2);
    auto tempo = chunk(division, tempoTrack);
    if (!tempo) return std::nullopt;
    file.insert(file.end(), tempo->begin(), tempo->end());
    for (const auto& track : tracks) {
        auto bytes = chunk(division, track);
        if (!bytes) return std::nullopt;
        file.insert(file.end(), bytes->begin(), bytes->end());
    }
    return file;
}
