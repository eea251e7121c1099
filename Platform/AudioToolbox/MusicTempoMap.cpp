/*
 * Turns a tempo track's events into segments of constant tempo, each with its starting beat and
 * the seconds reached there. The constructor builds the list once; a query then finds its segment
 * by binary search and goes on in a straight line from its start.
 */
#include "MusicTempoMap.h"

#include <algorithm>

MusicTempoMap::MusicTempoMap(const std::vector<MusicTrackEvent>& tempoTrackEvents) {
    segments_.push_back({0, 0, defaultTempo});
    for (const auto& e : tempoTrackEvents) {
        if (e.type != kMusicEventType_ExtendedTempo || e.data.size() < sizeof(ExtendedTempoEvent)) continue;
        const Float64 bpm = e.as<ExtendedTempoEvent>().bpm;
        auto& last = segments_.back();
        if (e.time <= last.beat) {
            last.bpm = bpm;  // events are in time order: only an equal time (or the first at 0) gets here
            continue;
        }
        // With 120 from beat 0 and a change at beat 4, the new segment starts at 0 + 4 * 60 / 120
        // = 2 seconds.
        const Float64 seconds = last.seconds + (e.time - last.beat) * 60.0 / last.bpm;
        segments_.push_back({e.time, seconds, bpm});
    }
}

Float64 MusicTempoMap::secondsForBeats(MusicTimeStamp beats) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), beats,
                               [](MusicTimeStamp b, const Segment& s) { return b < s.beat; });
    // The segment at beat 0 is there from the start, so for beats at or above 0 there is an
    // element before it.
    const Segment& s = *(it - 1);
    return s.seconds + (beats - s.beat) * 60.0 / s.bpm;
}

MusicTimeStamp MusicTempoMap::beatsForSeconds(Float64 seconds) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                               [](Float64 s, const Segment& segment) { return s < segment.seconds; });
    const Segment& s = *(it - 1);
    return s.beat + (seconds - s.seconds) * s.bpm / 60.0;
}

Float64 MusicTempoMap::tempoAt(MusicTimeStamp beats) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), beats,
                               [](MusicTimeStamp b, const Segment& s) { return b < s.beat; });
    return (it - 1)->bpm;
}
