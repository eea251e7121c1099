#pragma once

#include "MusicSequenceTypes.h"

#include <functional>

// Walks a platform track's events in order with an event iterator, for the music track's edits and listings.
class MusicTrackWalk {
public:
    struct Event {
        MusicEventIterator iterator;  // standing on this event
        MusicTimeStamp time;
        MusicEventType type;
        const void* data;  // the track's own record, valid until the track changes
        UInt32 size;
    };
    // next: go on to the following event; stay: the visitor deleted this event and the iterator stands on the
    // following one already; stop: end the walk.
    enum class Step { next, stay, stop };
    using Visitor = std::function<Step(const Event&)>;

    // False, with nothing visited, when no iterator can be made on the track.
    static bool walk(MusicTrack track, const Visitor& visitor);
};
