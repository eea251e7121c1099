#pragma once

#include "MusicSequenceTypes.h"

#include <optional>
#include <vector>

// One event of a track: its time in beats, its type and a copy of its record's bytes.
struct MusicTrackEvent {
    MusicTimeStamp time = 0;
    MusicEventType type = kMusicEventType_NULL;
    std::vector<UInt8> data;

    // The bytes a record of that type occupies, read from its header; none for a type the services don't
    // store, or a null record.
    static std::optional<UInt32> recordSize(MusicEventType type, const void* record);
    // A record the services keep: a type they store, a note duration at or above 0, a tempo above 0.
    static bool isKeepable(MusicEventType type, const void* record);
    // A time the services take: finite, at or above 0.
    static bool isTime(MusicTimeStamp time);
    // A copy of the record; none as for recordSize.
    static std::optional<MusicTrackEvent> make(MusicTimeStamp time, MusicEventType type, const void* record);

    // The note's end for a note message; the time for every other event.
    MusicTimeStamp endTime() const;
    template <typename Record>
    const Record& as() const {
        return *reinterpret_cast<const Record*>(data.data());
    }
};
