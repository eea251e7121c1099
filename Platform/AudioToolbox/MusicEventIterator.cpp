/*
 * Implements a cursor over a track's events, kept as an index into the event list inside the
 * shared MusicSequenceStore. Calls check their arguments first, then hand a small action to the
 * store, which supplies the iterator and its track. The index runs from 0 to the number of events,
 * where the last value means past the end, so reads and edits test it before touching an event.
 */
#include "MusicEventIterator.h"

#include "MusicSequenceStore.h"

#include <algorithm>
#include <utility>

namespace {

// The action receives references, so what it does to the index or the events lasts beyond the
// call.
template <typename Action>
OSStatus withIterator(MusicEventIterator handle, Action&& action) {
    return MusicSequenceStore::shared().withIterator(handle, std::forward<Action>(action));
}

}  // namespace

OSStatus NewMusicEventIterator(MusicTrack track, MusicEventIterator* outIterator) {
    if (!outIterator) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    auto iterator = store.newIterator(track);
    // On refusal the caller's variable is left untouched.
    if (!iterator) return kAudio_ParamError;
    *outIterator = iterator;
    return noErr;
}

OSStatus DisposeMusicEventIterator(MusicEventIterator iterator) {
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    return store.disposeIterator(iterator) ? noErr : kAudio_ParamError;
}

OSStatus MusicEventIteratorSeek(MusicEventIterator iterator, MusicTimeStamp timeStamp) {
    if (!MusicTrackEvent::isTime(timeStamp)) return kAudio_ParamError;
    return withIterator(iterator, [&](MusicSequenceStore::Iterator& it, MusicTrackData& track) {
        const auto& events = track.events();
        // The binary search relies on the events being sorted by time. With events at 0, 1, 1 and
        // 2, seeking 1 gives index 1, the first of the equals; 1.5 gives 3; and 5 gives 4, past
        // the end.
        auto at = std::lower_bound(events.begin(), events.end(), timeStamp,
                                   [](const MusicTrackEvent& e, MusicTimeStamp t) { return e.time < t; });
        it.index = std::size_t(at - events.begin());
        return noErr;
    });
}

OSStatus MusicEventIteratorNextEvent(MusicEventIterator iterator) {
    return withIterator(iterator, [](MusicSequenceStore::Iterator& it, MusicTrackData& track) {
        // Compared with >= because edits made by other means can leave the index beyond a
        // shortened list. Stepping off the last event still succeeds; only the following call
        // reports the end.
        if (it.index >= track.events().size()) return kAudioToolboxErr_EndOfTrack;
        ++it.index;
        return noErr;
    });
}

OSStatus MusicEventIteratorPreviousEvent(MusicEventIterator iterator) {
    return withIterator(iterator, [](MusicSequenceStore::Iterator& it, MusicTrackData&) {
        // From just past the end this steps back onto the last event. In an empty track index 0 is
        // also the end, and the result is kAudioToolboxErr_StartOfTrack.
        if (it.index == 0) return kAudioToolboxErr_StartOfTrack;
        --it.index;
        return noErr;
    });
}

OSStatus MusicEventIteratorHasPreviousEvent(MusicEventIterator iterator, Boolean* outHasPrevEvent) {
    if (!outHasPrevEvent) return kAudio_ParamError;
    return withIterator(iterator, [&](MusicSequenceStore::Iterator& it, MusicTrackData&) {
        *outHasPrevEvent = it.index > 0;
        return noErr;
    });
}

OSStatus MusicEventIteratorHasCurrentEvent(MusicEventIterator iterator, Boolean* outHasCurEvent) {
    if (!outHasCurEvent) return kAudio_ParamError;
    return withIterator(iterator, [&](MusicSequenceStore::Iterator& it, MusicTrackData& track) {
        *outHasCurEvent = it.index < track.events().size();
        return noErr;
    });
}

OSStatus MusicEventIteratorGetEventInfo(MusicEventIterator iterator, MusicTimeStamp* outTimeStamp,
                                        MusicEventType* outEventType, const void** outEventData,
                                        UInt32* outEventDataSize) {
    return withIterator(iterator, [&](MusicSequenceStore::Iterator& it, MusicTrackData& track) {
        // Past the end, none of the out values is written.
        if (it.index >= track.events().size()) return kAudioToolboxErr_EndOfTrack;
        const auto& event = track.events()[it.index];
        if (outTimeStamp) *outTimeStamp = event.time;
        if (outEventType) *outEventType = event.type;
        // An event without data gives a null pointer with size 0.
        if (outEventData) *outEventData = event.data.empty() ? nullptr : event.data.data();
        if (outEventDataSize) *outEventDataSize = UInt32(event.data.size());
        return noErr;
    });
}

OSStatus MusicEventIteratorSetEventInfo(MusicEventIterator iterator, MusicEventType inEventType,
                                        const void* inEventData) {
    // This check has to come first: the replacement made below is dereferenced without a test of
    // its own.
    if (!MusicTrackEvent::isKeepable(inEventType, inEventData)) return kAudio_ParamError;
    return withIterator(iterator, [&](MusicSequenceStore::Iterator& it, MusicTrackData& track) {
        if (it.index >= track.events().size()) return kAudioToolboxErr_EndOfTrack;
        auto& event = track.mutableEvents()[it.index];
        // The record may be the event's own storage (read through GetEventInfo): copy before replacing.
        auto replacement = MusicTrackEvent::make(event.time, inEventType, inEventData);
        event = std::move(*replacement);
        // The list must be put back in order after the edit, since Seek searches it as sorted. The
        // index itself is not adjusted.
        track.resort();
        return noErr;
    });
}

OSStatus MusicEventIteratorDeleteEvent(MusicEventIterator iterator) {
    return withIterator(iterator, [](MusicSequenceStore::Iterator& it, MusicTrackData& track) {
        if (it.index >= track.events().size()) return kAudioToolboxErr_EndOfTrack;
        // Erasing moves the later events down by one, so the unchanged index names the follower:
        // removing index 1 of three events leaves the former index 2 at 1. After removing the last
        // event the index is past the end.
        track.mutableEvents().erase(track.mutableEvents().begin() + std::ptrdiff_t(it.index));
        return noErr;
    });
}
