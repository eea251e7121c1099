/*
 * Parses a Standard MIDI File into tracks of MusicTrackEvent timed in beats. read checks the
 * header and gives each MTrk chunk its own TrackParser: parse collects the events by tick, then
 * deliver sorts them, converts the ticks and hands them to the chunk's track or the shared tempo
 * track. In format 1 the first MTrk chunk goes to the tempo track whole. A note is held open from
 * its start to its end, as one record covers both. Bytes are read through ByteReader, whose
 * failures end the whole read with an error.
 */
#include "StandardMIDIFileReader.h"

#include "MusicSequenceTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

namespace {

// A cursor over bytes that never reads past them.
class ByteReader {
public:
    explicit ByteReader(std::span<const UInt8> bytes) : bytes_(bytes) {}

    bool atEnd() const { return position_ >= bytes_.size(); }
    // Can't wrap below zero, because position_ moves forward only after a bounds check.
    std::size_t remaining() const { return bytes_.size() - position_; }

    bool byte(UInt8& out) {
        if (atEnd()) return false;
        out = bytes_[position_++];
        return true;
    }
    bool bigEndian(std::size_t count, UInt32& out) {
        if (remaining() < count) return false;
        out = 0;
        // The bytes 00 00 01 E0 give 480. A count above 4 would push the first bytes out of the
        // result.
        for (std::size_t i = 0; i < count; ++i) out = (out << 8) | bytes_[position_++];
        return true;
    }
    // At most four bytes, seven bits each.
    bool variableLength(UInt32& out) {
        out = 0;
        // 83 60 gives (3 << 7) | 0x60 = 480. A fourth byte that still has its top bit set makes
        // the number invalid.
        for (int i = 0; i < 4; ++i) {
            UInt8 b;
            if (!byte(b)) return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool take(std::size_t count, std::span<const UInt8>& out) {
        // Comparing with what remains, not adding count to position_, avoids overflow on a huge
        // count. The result is a view, so it lives as long as the file's bytes.
        if (remaining() < count) return false;
        out = bytes_.subspan(position_, count);
        position_ += count;
        return true;
    }

private:
    std::span<const UInt8> bytes_;
    std::size_t position_ = 0;
};

constexpr UInt8 kMetaTempo = 0x51;
constexpr UInt8 kMetaTimeSignature = 0x58;
constexpr UInt8 kMetaEndOfTrack = 0x2F;

std::vector<UInt8> metaRecord(UInt8 type, std::span<const UInt8> data) {
    // Filled with zeros so that the fields and padding not set below have a defined value.
    std::vector<UInt8> record(offsetof(MIDIMetaEvent, data) + data.size(), 0);
    auto* meta = reinterpret_cast<MIDIMetaEvent*>(record.data());
    meta->metaEventType = type;
    meta->dataLength = UInt32(data.size());
    if (!data.empty()) std::memcpy(record.data() + offsetof(MIDIMetaEvent, data), data.data(), data.size());
    return record;
}

// lead is a byte to put before data, counted in the stored length.
std::vector<UInt8> rawRecord(std::optional<UInt8> lead, std::span<const UInt8> data) {
    const std::size_t length = data.size() + (lead ? 1 : 0);
    std::vector<UInt8> record(offsetof(MIDIRawData, data) + length, 0);
    reinterpret_cast<MIDIRawData*>(record.data())->length = UInt32(length);
    UInt8* out = record.data() + offsetof(MIDIRawData, data);
    if (lead) *out++ = *lead;
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    return record;
}

template <typename Record>
std::vector<UInt8> recordBytes(const Record& record) {
    std::vector<UInt8> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// One track chunk's events, each with the tick and the order it began at; notes are completed when they end.
class TrackParser {
public:
    TrackParser(UInt16 division, bool everythingToTempoTrack)
        : division_(division), everythingToTempoTrack_(everythingToTempoTrack) {}

    // Gives false on malformed or truncated input. Call it once per parser, before deliver, since
    // ticks and open notes are carried in the members.
    bool parse(std::span<const UInt8> body) {
        ByteReader reader(body);
        int running = -1;  // the status byte in force, -1 for none
        while (!reader.atEnd()) {
            UInt32 delta;
            UInt8 first;
            if (!reader.variableLength(delta) || !reader.byte(first)) return false;
            tick_ += delta;
            if (first == 0xFF) {
                UInt8 type;
                UInt32 length;
                std::span<const UInt8> data;
                if (!reader.byte(type) || !reader.variableLength(length) || !reader.take(length, data)) return false;
                if (type == kMetaEndOfTrack) {
                    endTick_ = tick_;
                    // Whatever follows the end mark inside the chunk is ignored.
                    break;
                }
                meta(type, data);
            } else if (first == 0xF0 || first == 0xF7) {
                UInt32 length;
                std::span<const UInt8> data;
                if (!reader.variableLength(length) || !reader.take(length, data)) return false;
                // A data byte straight after this event is an error until a new status byte comes.
                // A meta event leaves the running status in force.
                running = -1;
                // F0 is the message's first byte but stands outside the counted data, so it is put
                // back. After F7 the data is taken as it is.
                add(false, kMusicEventType_MIDIRawData,
                    rawRecord(first == 0xF0 ? std::optional<UInt8>(0xF0) : std::nullopt, data));
            } else {
                UInt8 status, data1, data2 = 0;
                if (first >= 0x80) {
                    if (first >= 0xF0) return false;  // system common and real-time bytes have no place in a file
                    status = first;
                    if (!reader.byte(data1)) return false;
                } else {
                    // A byte below 0x80 here is already the first data byte, and the status is the
                    // previous one: 90 3C 40 may be followed by just 3E 40 after the next delta.
                    if (running < 0) return false;
                    status = UInt8(running);
                    data1 = first;
                }
                running = status;
                const UInt8 kind = status & 0xF0;
                // Program change (C0) and channel pressure (D0) have one data byte; data2 stays 0
                // for them.
                if (kind != 0xC0 && kind != 0xD0 && !reader.byte(data2)) return false;
                if ((data1 | data2) & 0x80) return false;
                channel(status, data1, data2);
            }
        }
        // Also reached when the chunk runs out without an end mark.
        finish();
        return true;
    }

    // Moves the chunk's events into the tracks, in time order.
    void deliver(StandardMIDIFileReader::Track& track, StandardMIDIFileReader::Track& tempoTrack) {
        // Notes are appended when they end but carry the tick and order of their start, so
        // pending_ is not in time order yet. Order numbers are unique, so no two elements compare
        // equal and a plain sort is enough.
        std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        for (auto& p : pending_) {
            auto& target = (p.toTempoTrack || everythingToTempoTrack_) ? tempoTrack : track;
            MusicTrackEvent event{beats(p.tick), p.type, std::move(p.record)};
            target.length = std::max(target.length, event.endTime());
            target.events.push_back(std::move(event));
        }
        // Silence between the last event and the end mark counts towards the length.
        auto& own = everythingToTempoTrack_ ? tempoTrack : track;
        own.length = std::max(own.length, beats(endTick_.value_or(tick_)));
    }

private:
    struct Pending {
        UInt64 tick;
        UInt64 order;
        bool toTempoTrack;
        MusicEventType type;
        std::vector<UInt8> record;
    };
    struct OpenNote {
        UInt64 tick;
        // Taken at the start of the note, so that it keeps its place among events of the same
        // tick.
        UInt64 order;
        UInt8 velocity;
    };

    // With a division of 480, tick 720 is beat 1.5. The division must not be 0; read sees to that.
    MusicTimeStamp beats(UInt64 tick) const { return MusicTimeStamp(tick) / MusicTimeStamp(division_); }

    void add(bool toTempoTrack, MusicEventType type, std::vector<UInt8> record) {
        pending_.push_back({tick_, order_++, toTempoTrack, type, std::move(record)});
    }

    void meta(UInt8 type, std::span<const UInt8> data) {
        if (type == kMetaTempo && data.size() == 3) {
            // 07 A1 20 is 500000 microseconds per beat, and 60000000 / 500000 gives 120 beats per
            // minute. A tempo event of another size falls through and is kept as a plain meta
            // event.
            const UInt32 microsecondsPerBeat = (UInt32(data[0]) << 16) | (UInt32(data[1]) << 8) | data[2];
            if (microsecondsPerBeat == 0) return;  // no tempo at all: nothing to keep
            add(true, kMusicEventType_ExtendedTempo, recordBytes(ExtendedTempoEvent{60000000.0 / microsecondsPerBeat}));
            return;
        }
        // Time signatures join the tempo track whichever chunk they stand in; other meta events
        // stay with their chunk.
        add(type == kMetaTimeSignature, kMusicEventType_Meta, metaRecord(type, data));
    }

    void channel(UInt8 status, UInt8 data1, UInt8 data2) {
        const UInt8 kind = status & 0xF0;
        // One number for channel and note: channel 2, note 60 gives (2 << 7) | 60 = 316. finish
        // takes it apart again.
        const int key = ((status & 0x0F) << 7) | data1;
        if (kind == 0x90 && data2 > 0) {
            open_[key].push_back({tick_, order_++, data2});
            return;
        }
        // A note-on with velocity 0 gets here too and ends the note, with a release velocity of 0.
        if (kind == 0x80 || kind == 0x90) {
            auto it = open_.find(key);
            if (it == open_.end() || it->second.empty()) return;  // an end without a start: nothing sounds
            // Of several open notes with the same key the oldest ends first. close reads it by
            // reference, so it is popped afterwards.
            close(status & 0x0F, data1, it->second.front(), tick_, kind == 0x80 ? data2 : 0);
            it->second.pop_front();
            return;
        }
        add(false, kMusicEventType_MIDIChannelMessage, recordBytes(MIDIChannelMessage{status, data1, data2, 0}));
    }

    void close(UInt8 channel, UInt8 note, const OpenNote& open, UInt64 endTick, UInt8 releaseVelocity) {
        // A note from tick 480 to 720 at division 480 lasts 240 / 480 = 0.5 beats.
        const MIDINoteMessage message{channel, note, open.velocity, releaseVelocity,
                                      Float32(MusicTimeStamp(endTick - open.tick) / division_)};
        pending_.push_back({open.tick, open.order, false, kMusicEventType_MIDINoteMessage, recordBytes(message)});
    }

    void finish() {
        // Notes that were never ended are closed at the end mark, or at the last tick read if
        // there was none.
        if (!endTick_) endTick_ = tick_;
        for (auto& [key, notes] : open_)
            for (const auto& open : notes) close(UInt8(key >> 7), UInt8(key & 0x7F), open, *endTick_, 0);
        open_.clear();
    }

    UInt16 division_;
    bool everythingToTempoTrack_;
    UInt64 tick_ = 0;
    UInt64 order_ = 0;
    std::optional<UInt64> endTick_;
    std::vector<Pending> pending_;
    std::map<int, std::deque<OpenNote>> open_;
};

// Compares four bytes without checking the size, so type must hold at least that many.
bool chunkType(std::span<const UInt8> type, const char* name) { return std::memcmp(type.data(), name, 4) == 0; }

}  // namespace

std::variant<StandardMIDIFileReader::Sequence, OSStatus> StandardMIDIFileReader::read(std::span<const UInt8> bytes) {
    ByteReader reader(bytes);
    std::span<const UInt8> type, header;
    UInt32 headerLength;
    // The order matters, as each step reads on from where the last one stopped. A header longer
    // than 6 bytes is accepted and the rest of it skipped.
    if (!reader.take(4, type) || !chunkType(type, "MThd") || !reader.bigEndian(4, headerLength) ||
        headerLength < 6 || !reader.take(headerLength, header))
        return kAudioFileInvalidFileError;
    const UInt16 format = UInt16((header[0] << 8) | header[1]);
    const UInt16 division = UInt16((header[4] << 8) | header[5]);
    // Format 2 and divisions with the top bit set, which count time code frames instead of ticks
    // per beat, get a different error from damaged files.
    if (format > 1 || (division & 0x8000)) return kAudioToolboxErr_InvalidSequenceType;
    if (division == 0) return kAudioFileInvalidFileError;

    Sequence sequence;
    sequence.division = division;
    bool firstTrack = true;
    // A chunk starts with 8 bytes of type and length, so the two reads below can't fail. A shorter
    // leftover at the end is ignored.
    while (reader.remaining() >= 8) {
        UInt32 length = 0;
        std::span<const UInt8> body;
        reader.take(4, type);
        reader.bigEndian(4, length);
        if (!reader.take(length, body)) return kAudioFileInvalidFileError;
        if (!chunkType(type, "MTrk")) continue;  // chunks of unknown kinds are passed over
        // firstTrack is cleared after an MTrk chunk, so chunks of other kinds before it don't use
        // it up.
        TrackParser parser(division, format == 1 && firstTrack);
        if (!parser.parse(body)) return kAudioFileInvalidFileError;
        Track track;
        parser.deliver(track, sequence.tempoTrack);
        // In format 1 the first chunk's events are already in the tempo track, so it adds no entry
        // to tracks.
        if (!(format == 1 && firstTrack)) sequence.tracks.push_back(std::move(track));
        firstTrack = false;
    }
    // Every chunk adds to the tempo track; equal times keep the order of the chunks.
    std::stable_sort(sequence.tempoTrack.events.begin(), sequence.tempoTrack.events.end(),
                     [](const MusicTrackEvent& a, const MusicTrackEvent& b) { return a.time < b.time; });
    return sequence;
}
