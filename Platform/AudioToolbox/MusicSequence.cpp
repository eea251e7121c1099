/*
 * Creates and disposes sequences and tracks, looks tracks up, converts between beats and seconds,
 * and reads and writes MIDI files. The objects live in one shared store, and the calls that reach
 * them hold its mutex while they do. Output pointers and values are checked before the lock,
 * handles under it, and outputs are written on success only. Loading from a file reads the bytes
 * and passes them to the in-memory load, which parses them before it touches the store.
 */
#include "MusicSequence.h"

#include "MusicSequenceStore.h"
#include "MusicTempoMap.h"
#include "StandardMIDIFileReader.h"
#include "StandardMIDIFileWriter.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

bool isMIDIFileType(MusicSequenceFileTypeID type) {
    return type == kMusicSequenceFile_AnyType || type == kMusicSequenceFile_MIDIType;
}

}  // namespace

OSStatus NewMusicSequence(MusicSequence* outSequence) {
    if (!outSequence) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    *outSequence = store.newSequence();
    return noErr;
}

OSStatus DisposeMusicSequence(MusicSequence sequence) {
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    return store.disposeSequence(sequence) ? noErr : kAudio_ParamError;
}

OSStatus MusicSequenceNewTrack(MusicSequence sequence, MusicTrack* outTrack) {
    if (!outTrack) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    auto track = store.newTrack(sequence);
    if (!track) return kAudio_ParamError;
    *outTrack = track;
    return noErr;
}

OSStatus MusicSequenceDisposeTrack(MusicSequence sequence, MusicTrack track) {
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    // A handle that finds nothing is a parameter error. A live track that is the tempo track or
    // belongs to another sequence gets as far as disposeTrack, which does not find it in this
    // sequence's list, hence the different status.
    if (!store.sequence(sequence) || !store.track(track)) return kAudio_ParamError;
    return store.disposeTrack(sequence, track) ? noErr : kAudioToolboxErr_TrackNotFound;
}

OSStatus MusicSequenceGetTrackCount(MusicSequence sequence, UInt32* outNumberOfTracks) {
    if (!outNumberOfTracks) return kAudio_ParamError;
    return MusicSequenceStore::shared().withSequence(sequence, [&](MusicSequenceStore::Sequence& entry) {
        *outNumberOfTracks = UInt32(entry.tracks.size());
        return noErr;
    });
}

OSStatus MusicSequenceGetIndTrack(MusicSequence sequence, UInt32 trackIndex, MusicTrack* outTrack) {
    if (!outTrack) return kAudio_ParamError;
    return MusicSequenceStore::shared().withSequence(sequence, [&](MusicSequenceStore::Sequence& entry) {
        // The index is a place in the current list, so disposing a track moves those after it down
        // by one.
        if (trackIndex >= entry.tracks.size()) return kAudioToolboxErr_TrackIndexError;
        *outTrack = entry.tracks[trackIndex];
        return noErr;
    });
}

OSStatus MusicSequenceGetTempoTrack(MusicSequence sequence, MusicTrack* outTrack) {
    if (!outTrack) return kAudio_ParamError;
    return MusicSequenceStore::shared().withSequence(sequence, [&](MusicSequenceStore::Sequence& entry) {
        *outTrack = entry.tempoTrack;
        return noErr;
    });
}

namespace {

// Runs `convert(tempo map)` with the store locked; kAudio_ParamError for an unknown sequence.
template <typename Convert>
OSStatus withTempoMap(MusicSequence sequence, Convert&& convert) {
    auto& store = MusicSequenceStore::shared();
    return store.withSequence(sequence, [&](MusicSequenceStore::Sequence& entry) {
        // Built anew on each call, so edits to the tempo track count at once. The track needs no
        // null check: it is made with its sequence and goes with it.
        convert(MusicTempoMap(store.track(entry.tempoTrack)->data.events()));
        return noErr;
    });
}

// Finiteness is tested as well because positive infinity would pass the comparison.
bool isAmount(Float64 value) { return std::isfinite(value) && value >= 0; }

}  // namespace

OSStatus MusicSequenceGetSecondsForBeats(MusicSequence sequence, MusicTimeStamp beats, Float64* outSeconds) {
    if (!outSeconds || !isAmount(beats)) return kAudio_ParamError;
    return withTempoMap(sequence, [&](const MusicTempoMap& map) { *outSeconds = map.secondsForBeats(beats); });
}

OSStatus MusicSequenceGetBeatsForSeconds(MusicSequence sequence, Float64 seconds, MusicTimeStamp* outBeats) {
    if (!outBeats || !isAmount(seconds)) return kAudio_ParamError;
    return withTempoMap(sequence, [&](const MusicTempoMap& map) { *outBeats = map.beatsForSeconds(seconds); });
}

OSStatus MusicSequenceFileLoad(MusicSequence sequence, const URL& fileURL, MusicSequenceFileTypeID fileTypeHint,
                               MusicSequenceLoadFlags flags) {
    std::ifstream in(fileURL.fileSystemPath(), std::ios::binary);
    if (!in) return kAudioFileFileNotFoundError;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return MusicSequenceFileLoadData(sequence, bytes, fileTypeHint, flags);
}

OSStatus MusicSequenceFileLoadData(MusicSequence sequence, std::span<const UInt8> data,
                                   MusicSequenceFileTypeID fileTypeHint, MusicSequenceLoadFlags flags) {
    if (!isMIDIFileType(fileTypeHint) || flags != kMusicSequenceLoadSMF_PreserveTracks) return kAudio_ParamError;
    // Parsed in full before the lock is taken, so a bad file changes nothing and the players'
    // clocks are not held up by the parsing.
    auto result = StandardMIDIFileReader::read(data);
    if (auto* status = std::get_if<OSStatus>(&result)) return *status;
    auto& loaded = std::get<StandardMIDIFileReader::Sequence>(result);

    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    auto* entry = store.sequence(sequence);
    if (!entry) return kAudio_ParamError;
    auto& tempo = store.track(entry->tempoTrack)->data;
    tempo.insertSorted(std::move(loaded.tempoTrack.events));
    // The length can grow but not shrink: 16 beats stay 16 when the file brings 8. The resolution
    // below is simply replaced, so the last file loaded decides it.
    tempo.setLength(std::max(tempo.length(), loaded.tempoTrack.length));
    tempo.setTimeResolution(loaded.division);
    for (auto& file : loaded.tracks) {
        // newTrack cannot return null here, since the sequence was found under this same lock.
        auto& track = store.track(store.newTrack(sequence))->data;
        track.insertSorted(std::move(file.events));
        track.setLength(std::max(track.length(), file.length));
    }
    return noErr;
}

OSStatus MusicSequenceFileCreateData(MusicSequence sequence, MusicSequenceFileTypeID fileType,
                                     MusicSequenceFileFlags, SInt16 resolution, std::vector<UInt8>* outData) {
    // The upper limit of 0x7FFF comes from the SInt16 type itself; the flags are accepted and
    // ignored.
    if (!outData || !isMIDIFileType(fileType) || resolution <= 0) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    std::lock_guard lock(store.mutex());
    auto* entry = store.sequence(sequence);
    if (!entry) return kAudio_ParamError;
    // Points to the stored events rather than copying them, so the lock must be held until the
    // writer is done.
    auto trackOf = [&](MusicTrack handle) {
        const auto& data = store.track(handle)->data;
        return StandardMIDIFileWriter::Track{&data.events(), data.length()};
    };
    std::vector<StandardMIDIFileWriter::Track> tracks;
    for (auto handle : entry->tracks) tracks.push_back(trackOf(handle));
    auto bytes = StandardMIDIFileWriter::write(UInt16(resolution), trackOf(entry->tempoTrack), tracks);
    if (!bytes) return kAudio_ParamError;
    *outData = std::move(*bytes);
    return noErr;
}
