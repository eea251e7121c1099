/*
 * Keeps a track's events sorted by time, with ties in the order they came, and raises the length
 * to cover what is added or moved. Single events are placed by binary search, sorted batches by
 * one linear merge, and copyInsert is a shift followed by merge. None of these functions lowers
 * the length.
 */
#include "MusicTrackData.h"

#include <algorithm>
#include <iterator>

void MusicTrackData::insert(MusicTrackEvent event) {
    auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](MusicTimeStamp time, const MusicTrackEvent& e) { return time < e.time; });
    // Has to come before the move below, which empties the data that endTime reads.
    length_ = std::max(length_, event.endTime());
    events_.insert(at, std::move(event));
}

void MusicTrackData::insertSorted(std::vector<MusicTrackEvent> events) {
    std::vector<MusicTrackEvent> merged;
    merged.reserve(events_.size() + events.size());
    // On equal times std::merge takes from the first range first, which puts the new events after
    // the track's own.
    std::merge(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()),
               std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()),
               std::back_inserter(merged),
               [](const MusicTrackEvent& a, const MusicTrackEvent& b) { return a.time < b.time; });
    events_ = std::move(merged);
    for (const auto& e : events_) length_ = std::max(length_, e.endTime());
}

void MusicTrackData::clear(MusicTimeStamp start, MusicTimeStamp end) {
    std::erase_if(events_, [&](const MusicTrackEvent& e) { return e.time >= start && e.time < end; });
}

void MusicTrackData::merge(const std::vector<MusicTrackEvent>& source, MusicTimeStamp start, MusicTimeStamp end,
                           MusicTimeStamp at) {
    for (const auto& e : source) {
        if (e.time < start || e.time >= end) continue;
        MusicTrackEvent copy = e;
        // With start 4 and at 10, an event at 5 lands on 11.
        copy.time = at + (e.time - start);
        insert(std::move(copy));
    }
}

void MusicTrackData::copyInsert(const std::vector<MusicTrackEvent>& source, MusicTimeStamp start,
                                MusicTimeStamp end, MusicTimeStamp at) {
    const MusicTimeStamp shift = end - start;
    // Must run before merge, or the copies would be shifted too. Inserting [0, 4) at 8 moves an
    // event at 9 to 13 and leaves 8 to 12 free. One shift for the whole tail keeps the order.
    for (auto& e : events_)
        if (e.time >= at) {
            e.time += shift;
            length_ = std::max(length_, e.endTime());
        }
    merge(source, start, end, at);
}

void MusicTrackData::resort() {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const MusicTrackEvent& a, const MusicTrackEvent& b) { return a.time < b.time; });
    for (const auto& e : events_) length_ = std::max(length_, e.endTime());
}

void MusicTrackData::setDestNode(AUNode node) {
    hasDestNode_ = true;
    destNode_ = node;
    destEndpoint_ = 0;
}

void MusicTrackData::setDestEndpoint(MIDIEndpointRef endpoint) {
    hasDestNode_ = false;
    destNode_ = 0;
    destEndpoint_ = endpoint;
}
