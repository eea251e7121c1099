/*
 * Turns a track's events into plain values that tests can compare, and builds the records and
 * events that tests put in. Reading walks a MusicEventIterator and copies each event's bytes into
 * an Event, so the results stay usable after the iterator is disposed of or the track changes. The
 * record builders lay out variable-length events as a header followed by the data, the same layout
 * that Event::metaData takes apart.
 */
#pragma once

// Reading and writing a music sequence's tracks in tests.

#include "MusicEventIterator.h"
#include "MusicSequence.h"
#include "MusicTrack.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace MusicSequenceTestSupport {

struct Event {
    MusicTimeStamp time;
    MusicEventType type;
    std::vector<UInt8> record;

    // The caller must pick the Record that matches `type`, as nothing checks it. The reference
    // points into `record` and is good only while that vector lives unchanged.
    template <typename Record>
    const Record& as() const {
        return *reinterpret_cast<const Record*>(record.data());
    }
    // A meta event's data bytes.
    std::vector<UInt8> metaData() const {
        return std::vector<UInt8>(record.begin() + offsetof(MIDIMetaEvent, data), record.end());
    }
    // Compares the time exactly and the record byte for byte, including header bytes that carry no
    // meaning.
    bool operator==(const Event&) const = default;
};

inline std::vector<Event> eventsOf(MusicTrack track) {
    std::vector<Event> events;
    MusicEventIterator iterator = nullptr;
    // A track that can't be iterated gives an empty list, the same as a track without events.
    if (NewMusicEventIterator(track, &iterator) != noErr) return events;
    Boolean has = false;
    while (MusicEventIteratorHasCurrentEvent(iterator, &has) == noErr && has) {
        Event e{};
        const void* data = nullptr;
        UInt32 size = 0;
        MusicEventIteratorGetEventInfo(iterator, &e.time, &e.type, &data, &size);
        e.record.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
        events.push_back(std::move(e));
        MusicEventIteratorNextEvent(iterator);
    }
    DisposeMusicEventIterator(iterator);
    return events;
}

inline std::vector<Event> eventsOf(MusicTrack track, MusicEventType type) {
    auto all = eventsOf(track);
    std::erase_if(all, [type](const Event& e) { return e.type != type; });
    return all;
}

// A meta event's data as text (a name event's name).
inline std::string nameOf(const Event& e) {
    const auto data = e.metaData();
    return std::string(data.begin(), data.end());
}

// `status` is the whole MIDI status byte, channel included: 0xC1 is a program change on the second
// channel. Messages with one data byte leave `data2` at 0.
inline OSStatus addChannel(MusicTrack track, MusicTimeStamp time, UInt8 status, UInt8 data1, UInt8 data2 = 0) {
    const MIDIChannelMessage message{status, data1, data2, 0};
    return MusicTrackNewMIDIChannelEvent(track, time, &message);
}

inline OSStatus addNote(MusicTrack track, MusicTimeStamp time, UInt8 note, Float32 duration, UInt8 velocity = 100,
                        UInt8 channel = 0, UInt8 releaseVelocity = 0) {
    const MIDINoteMessage message{channel, note, velocity, releaseVelocity, duration};
    return MusicTrackNewMIDINoteEvent(track, time, &message);
}

inline std::vector<UInt8> metaRecord(UInt8 type, const std::vector<UInt8>& data) {
    // Sized from where `data` starts rather than from sizeof, so no stray bytes follow the
    // payload. The vector starts zeroed, which gives the header's unset bytes a fixed value.
    std::vector<UInt8> record(offsetof(MIDIMetaEvent, data) + data.size());
    auto* meta = reinterpret_cast<MIDIMetaEvent*>(record.data());
    meta->metaEventType = type;
    meta->dataLength = UInt32(data.size());
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!data.empty()) std::memcpy(record.data() + offsetof(MIDIMetaEvent, data), data.data(), data.size());
    return record;
}

inline std::vector<UInt8> rawRecord(const std::vector<UInt8>& bytes) {
    std::vector<UInt8> record(offsetof(MIDIRawData, data) + bytes.size());
    reinterpret_cast<MIDIRawData*>(record.data())->length = UInt32(bytes.size());
    if (!bytes.empty()) std::memcpy(record.data() + offsetof(MIDIRawData, data), bytes.data(), bytes.size());
    return record;
}

inline MusicTimeStamp lengthOf(MusicTrack track) {
    // Stays -1, which no real track length can be, if the call fails without writing a value.
    MusicTimeStamp length = -1;
    UInt32 size = 0;
    MusicTrackGetProperty(track, kSequenceTrackProperty_TrackLength, &length, &size);
    return length;
}

}  // namespace MusicSequenceTestSupport
