#pragma once

#include "MusicSequenceTypes.h"
#include "MusicTrackData.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class MusicPlayerScheduler;

// Every sequence, track, iterator and player of the process, behind handles that are never reused: a handle
// whose object is gone finds nothing. One mutex guards it all; the services' calls and the players' clocks
// take it for the length of one operation, and nothing is called out of it while it is held.
class MusicSequenceStore {
public:
    struct Sequence {
        MusicTrack tempoTrack = nullptr;
        std::vector<MusicTrack> tracks;
    };
    struct Track {
        MusicTrackData data;
        MusicSequence owner = nullptr;
    };
    struct Iterator {
        MusicTrack track = nullptr;
        std::size_t index = 0;  // of the current event; the track's event count when past the end
    };

    static MusicSequenceStore& shared();

    std::mutex& mutex() { return mutex_; }

    // Lock, find the object, and run `action(object)`; kAudio_ParamError when the handle finds nothing.
    template <typename Action>
    OSStatus withSequence(MusicSequence handle, Action&& action) {
        std::lock_guard lock(mutex_);
        auto* found = sequence(handle);
        return found ? action(*found) : kAudio_ParamError;
    }
    template <typename Action>
    OSStatus withTrack(MusicTrack handle, Action&& action) {
        std::lock_guard lock(mutex_);
        auto* found = track(handle);
        return found ? action(*found) : kAudio_ParamError;
    }
    // `action(iterator, its track)`, the iterator's index kept within the track.
    template <typename Action>
    OSStatus withIterator(MusicEventIterator handle, Action&& action) {
        std::lock_guard lock(mutex_);
        auto* found = iterator(handle);
        if (!found) return kAudio_ParamError;
        auto& data = track(found->track)->data;
        found->index = std::min(found->index, data.events().size());
        return action(*found, data);
    }
    template <typename Action>
    OSStatus withPlayer(MusicPlayer handle, Action&& action) {
        std::lock_guard lock(mutex_);
        auto found = player(handle);
        return found ? action(*found) : kAudio_ParamError;
    }

    // All of the following expect the mutex held.
    MusicSequence newSequence();
    // Its tracks and tempo track go with it. False for an unknown handle.
    bool disposeSequence(MusicSequence sequence);
    Sequence* sequence(MusicSequence sequence);
    MusicTrack newTrack(MusicSequence sequence);
    // Not the tempo track, and only a track of that sequence.
    bool disposeTrack(MusicSequence sequence, MusicTrack track);
    Track* track(MusicTrack track);
    MusicEventIterator newIterator(MusicTrack track);
    bool disposeIterator(MusicEventIterator iterator);
    // An iterator whose track is gone is gone too.
    Iterator* iterator(MusicEventIterator iterator);
    MusicPlayer addPlayer(std::shared_ptr<MusicPlayerScheduler> player);
    std::shared_ptr<MusicPlayerScheduler> removePlayer(MusicPlayer player);
    std::shared_ptr<MusicPlayerScheduler> player(MusicPlayer player);

private:
    MusicSequenceStore() = default;
    uintptr_t nextHandle();

    std::mutex mutex_;
    uintptr_t lastHandle_ = 0;
    std::unordered_map<uintptr_t, Sequence> sequences_;
    std::unordered_map<uintptr_t, std::unique_ptr<Track>> tracks_;
    std::unordered_map<uintptr_t, Iterator> iterators_;
    std::unordered_map<uintptr_t, std::shared_ptr<MusicPlayerScheduler>> players_;
};
