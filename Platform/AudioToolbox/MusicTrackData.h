#pragma once

#include "MIDITypes.h"
#include "MusicTrackEvent.h"

#include <vector>

// The content of one track: its events in time order (equal times in the order they were added), its loop,
// length and destination. Not synchronised: the sequence store guards it.
class MusicTrackData {
public:
    const std::vector<MusicTrackEvent>& events() const { return events_; }
    std::vector<MusicTrackEvent>& mutableEvents() { return events_; }

    // After the events of equal time; the length grows to the event's end.
    void insert(MusicTrackEvent event);
    // Events already in time order, each after this track's events of equal time.
    void insertSorted(std::vector<MusicTrackEvent> events);
    // Removes the events with start <= time < end; later events keep their times.
    void clear(MusicTimeStamp start, MusicTimeStamp end);
    // The source's events of [start, end), moved to begin at `at`, beside this track's own.
    void merge(const std::vector<MusicTrackEvent>& source, MusicTimeStamp start, MusicTimeStamp end, MusicTimeStamp at);
    // The same, after moving this track's events at or after `at` later by end - start.
    void copyInsert(const std::vector<MusicTrackEvent>& source, MusicTimeStamp start, MusicTimeStamp end,
                    MusicTimeStamp at);
    // Keeps the order after an event's time or record changed in place.
    void resort();

    MusicTimeStamp length() const { return length_; }
    void setLength(MusicTimeStamp length) { length_ = length; }
    const MusicTrackLoopInfo& loopInfo() const { return loopInfo_; }
    void setLoopInfo(const MusicTrackLoopInfo& info) { loopInfo_ = info; }
    UInt32 timeResolution() const { return timeResolution_; }
    void setTimeResolution(UInt32 resolution) { timeResolution_ = resolution; }

    // One destination at a time: a graph node or a MIDI endpoint.
    bool hasDestNode() const { return hasDestNode_; }
    AUNode destNode() const { return destNode_; }
    MIDIEndpointRef destEndpoint() const { return destEndpoint_; }
    void setDestNode(AUNode node);
    void setDestEndpoint(MIDIEndpointRef endpoint);

private:
    std::vector<MusicTrackEvent> events_;
    MusicTimeStamp length_ = 0;
    MusicTrackLoopInfo loopInfo_{0, 0};
    UInt32 timeResolution_ = 480;
    bool hasDestNode_ = false;
    AUNode destNode_ = 0;
    MIDIEndpointRef destEndpoint_ = 0;
};
