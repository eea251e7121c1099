#pragma once

#include "MusicTrackEvent.h"

#include <vector>

// Beats and seconds on a tempo track: each tempo event holds from its time until the next one; before the
// first the tempo is 120 beats per minute. Of tempo events at one time the last added holds.
class MusicTempoMap {
public:
    static constexpr Float64 defaultTempo = 120;

    explicit MusicTempoMap(const std::vector<MusicTrackEvent>& tempoTrackEvents);

    // Both take and give values at or above 0.
    Float64 secondsForBeats(MusicTimeStamp beats) const;
    MusicTimeStamp beatsForSeconds(Float64 seconds) const;
    Float64 tempoAt(MusicTimeStamp beats) const;

private:
    struct Segment {
        MusicTimeStamp beat;  // where it starts
        Float64 seconds;      // the seconds at that beat
        Float64 bpm;
    };
    std::vector<Segment> segments_;  // the first starts at beat 0
};
