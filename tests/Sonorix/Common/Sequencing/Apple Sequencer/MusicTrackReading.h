/*
 * Copies a track's events out of the platform iterator into plain vectors, so that tests can
 * compare them after the iterator is gone. One function walks the whole track, an overload filters
 * its result by type, and the accessors view a copied record as a struct or as meta data bytes.
 */
#pragma once

// Reading a platform track's events back in tests.

#include "MusicEventIterator.h"
#include "MusicSequenceTypes.h"

#include <cstddef>
#include <string>
#include <vector>

struct TrackEvent {
    MusicTimeStamp time;
    MusicEventType type;
    std::vector<UInt8> record;

    // The reference points into record and lasts no longer than it. Nothing checks that Record
    // fits type, so the caller must.
    template <typename Record>
    const Record& as() const {
        return *reinterpret_cast<const Record*>(record.data());
    }
    // A meta event's data bytes.
    std::vector<UInt8> metaData() const {
        return std::vector<UInt8>(record.begin() + offsetof(MIDIMetaEvent, data), record.end());
    }
};

inline std::vector<TrackEvent> trackEvents(MusicTrack track) {
    std::vector<TrackEvent> events;
    MusicEventIterator iterator = nullptr;
    // A failure gives an empty list, the same answer as a track without events.
    if (NewMusicEventIterator(track, &iterator) != noErr) return events;
    Boolean has = false;
    while (MusicEventIteratorHasCurrentEvent(iterator, &has) == noErr && has) {
        TrackEvent e{};
        const void* data = nullptr;
        UInt32 size = 0;
        MusicEventIteratorGetEventInfo(iterator, &e.time, &e.type, &data, &size);
        // The bytes are copied before the iterator moves on, because data points to memory this
        // event does not own.
        e.record.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
        events.push_back(std::move(e));
        MusicEventIteratorNextEvent(iterator);
    }
    DisposeMusicEventIterator(iterator);
    return events;
}

inline std::vector<TrackEvent> trackEvents(MusicTrack track, MusicEventType type) {
    auto all = trackEvents(track);
    std::vector<TrackEvent> chosen;
    for (auto& e : all)
        if (e.type == type) chosen.push_back(std::move(e));
    return chosen;
}

inline std::string nameOf(const TrackEvent& e) {
    const auto data = e.metaData();
    return std::string(data.begin(), data.end());
}
