/*
 * Keeps the objects in maps keyed by number and hands the numbers out cast to pointer types, which
 * are looked up but not dereferenced. A sequence lists its tracks' handles while the tracks sit in
 * a map of their own, so creating and disposing must update both. Iterators hold a track's handle,
 * which is checked against that map at each lookup. Nothing here locks: callers hold the mutex.
 */
#include "MusicSequenceStore.h"

#include <algorithm>

namespace {

template <typename Handle>
uintptr_t key(Handle handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

template <typename Handle>
Handle handle(uintptr_t key) {
    return reinterpret_cast<Handle>(key);
}

}  // namespace

MusicSequenceStore& MusicSequenceStore::shared() {
    static MusicSequenceStore store;
    return store;
}

uintptr_t MusicSequenceStore::nextHandle() {
    // The first sequence made in a fresh store gets 16 and its tempo track 32.
    lastHandle_ += 16;  // never 0, never reused
    return lastHandle_;
}

MusicSequence MusicSequenceStore::newSequence() {
    auto sequence = handle<MusicSequence>(nextHandle());
    Sequence entry;
    auto tempo = handle<MusicTrack>(nextHandle());
    tracks_[key(tempo)] = std::make_unique<Track>(Track{MusicTrackData(), sequence});
    entry.tempoTrack = tempo;
    sequences_[key(sequence)] = std::move(entry);
    return sequence;
}

bool MusicSequenceStore::disposeSequence(MusicSequence sequence) {
    auto it = sequences_.find(key(sequence));
    if (it == sequences_.end()) return false;
    // The sequence's own entry goes last, as it lists the tracks to erase. Iterators on them stay
    // in their map, but iterator() no longer finds them.
    tracks_.erase(key(it->second.tempoTrack));
    for (auto track : it->second.tracks) tracks_.erase(key(track));
    sequences_.erase(it);
    return true;
}

MusicSequenceStore::Sequence* MusicSequenceStore::sequence(MusicSequence sequence) {
    auto it = sequences_.find(key(sequence));
    return it == sequences_.end() ? nullptr : &it->second;
}

MusicTrack MusicSequenceStore::newTrack(MusicSequence sequence) {
    auto* entry = this->sequence(sequence);
    if (!entry) return nullptr;
    auto track = handle<MusicTrack>(nextHandle());
    tracks_[key(track)] = std::make_unique<Track>(Track{MusicTrackData(), sequence});
    entry->tracks.push_back(track);
    return track;
}

bool MusicSequenceStore::disposeTrack(MusicSequence sequence, MusicTrack track) {
    auto* entry = this->sequence(sequence);
    if (!entry) return false;
    // The tempo track is not in this list, so it is refused here.
    auto it = std::find(entry->tracks.begin(), entry->tracks.end(), track);
    if (it == entry->tracks.end()) return false;
    entry->tracks.erase(it);
    tracks_.erase(key(track));
    return true;
}

MusicSequenceStore::Track* MusicSequenceStore::track(MusicTrack track) {
    auto it = tracks_.find(key(track));
    return it == tracks_.end() ? nullptr : it->second.get();
}

MusicEventIterator MusicSequenceStore::newIterator(MusicTrack track) {
    if (!this->track(track)) return nullptr;
    auto iterator = handle<MusicEventIterator>(nextHandle());
    iterators_[key(iterator)] = Iterator{track, 0};
    return iterator;
}

bool MusicSequenceStore::disposeIterator(MusicEventIterator iterator) { return iterators_.erase(key(iterator)) > 0; }

MusicSequenceStore::Iterator* MusicSequenceStore::iterator(MusicEventIterator iterator) {
    auto it = iterators_.find(key(iterator));
    if (it == iterators_.end() || !track(it->second.track)) return nullptr;
    return &it->second;
}

MusicPlayer MusicSequenceStore::addPlayer(std::shared_ptr<MusicPlayerScheduler> player) {
    // The leading :: is needed because the new variable hides the function's name.
    auto handle = ::handle<MusicPlayer>(nextHandle());
    players_[key(handle)] = std::move(player);
    return handle;
}

std::shared_ptr<MusicPlayerScheduler> MusicSequenceStore::removePlayer(MusicPlayer player) {
    auto it = players_.find(key(player));
    if (it == players_.end()) return nullptr;
    // Handed to the caller instead of destroyed here: destroying a player joins its clock thread,
    // which may itself be waiting for the mutex held now.
    auto removed = std::move(it->second);
    players_.erase(it);
    return removed;
}

// Sharing ownership keeps a player alive for the caller even if it is removed meanwhile.
std::shared_ptr<MusicPlayerScheduler> MusicSequenceStore::player(MusicPlayer player) {
    auto it = players_.find(key(player));
    return it == players_.end() ? nullptr : it->second;
}
