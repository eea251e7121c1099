/*
 * Runs a visitor over a track's events, letting each returned step decide whether the iterator
 * moves.
 */
#include "MusicTrackWalk.h"

#include "MusicEventIterator.h"

bool MusicTrackWalk::walk(MusicTrack track, const Visitor& visitor) {
    MusicEventIterator iterator = nullptr;
    if (NewMusicEventIterator(track, &iterator) != noErr) return false;
    Boolean hasEvent = false;
    while (MusicEventIteratorHasCurrentEvent(iterator, &hasEvent) == noErr && hasEvent) {
        Event event{iterator, 0, 0, nullptr, 0};
        MusicEventIteratorGetEventInfo(iterator, &event.time, &event.type, &event.data, &event.size);
        const Step step = visitor(event);
        if (step == Step::stop) break;
        if (step == Step::next) MusicEventIteratorNextEvent(iterator);
    }
    // Stop breaks out of the loop instead of returning, so the iterator is disposed here too.
    DisposeMusicEventIterator(iterator);
    return true;
}
