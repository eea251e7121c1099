#pragma once

#include "MusicSequenceTypes.h"

#include <cstddef>
#include <vector>

// One event of a track as its iterator reports it, with a copy of the event's record: the copy stays valid
// whatever happens to the track afterwards.
struct AppleMIDIEvent {
    MusicTimeStamp time = 0;
    MusicEventType type = kMusicEventType_NULL;
    std::vector<UInt8> data;  // the record's bytes
    UInt32 dataSize = 0;

    bool operator==(const AppleMIDIEvent&) const = default;

    // The record, when the copy holds at least its fixed part (for the records that end in their data, the
    // part before the data).
    template <typename Record>
    const Record* record(std::size_t fixedPart = sizeof(Record)) const {
        return data.size() >= fixedPart ? reinterpret_cast<const Record*>(data.data()) : nullptr;
    }
};
