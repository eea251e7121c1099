/*
 * Drives a platform music sequence through its player and keeps a list of wrappers for the
 * sequence's tracks. Transport calls go to the player, note and length edits to the wrappers, and
 * tempo and time signatures to the sequence's tempo track, which is fetched anew for each use and
 * is not in the list. Loading empties the sequence, reads the file into it and wraps the resulting
 * tracks, in that order. Reads of tempo and signature scan the tempo track's events, and length is
 * computed from the wrappers, so neither is cached.
 */
#include "SXAppleSequencer.h"

#include "Bundle.h"
#include "CAShow.h"
#include "MusicEventIterator.h"
#include "MusicPlayer.h"
#include "MusicSequence.h"
#include "MusicTrack.h"
#include "SXLog.h"
#include "SXMusicTrack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr UInt8 kTimeSignature = 0x58;

// Both ends are inclusive: 5 becomes 10, 300 becomes 280, and 120 passes unchanged.
double limitedTempo(double bpm) { return bpm <= 10 ? 10 : bpm > 280 ? 280 : bpm; }

// The data is examined as a meta event only after the type matches, since other event types have
// other record layouts.
bool isTimeSignature(MusicEventType type, const void* data) {
    return type == kMusicEventType_Meta && data && static_cast<const MIDIMetaEvent*>(data)->metaEventType == kTimeSignature;
}

// The value of the last entry at or before the position; `fallback` when there is none.
template <typename Value>
Value lastAtOrBefore(const std::vector<std::pair<double, Value>>& entries, double position, Value fallback) {
    // Entries must be in time order, because the scan ends at the first later one. With (0, 120)
    // and (8, 90), position 7.9 gives 120 and position 8 gives 90; of several entries at one time
    // the last wins.
    Value value = fallback;
    for (const auto& [time, entry] : entries) {
        if (time > position) break;
        value = entry;
    }
    return value;
}

}  // namespace

// The raw pointer kept beside the sequence is what debug() prints. Failures leave no error behind,
// so the other methods test the handles before using them.
SXAppleSequencer::SXAppleSequencer() {
    if (NewMusicSequence(&sequence_) == noErr) sequencePointer_ = sequence_;
    if (NewMusicPlayer(&musicPlayer_) == noErr) MusicPlayerSetSequence(musicPlayer_, sequence_);
}

std::shared_ptr<SXAppleSequencer> SXAppleSequencer::make() {
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<SXAppleSequencer>(new SXAppleSequencer());
}

std::shared_ptr<SXAppleSequencer> SXAppleSequencer::make(const std::string& filename) {
    auto sequencer = make();
    sequencer->loadMIDIFile(filename);
    return sequencer;
}

std::shared_ptr<SXAppleSequencer> SXAppleSequencer::make(const URL& fromURL) {
    auto sequencer = make();
    sequencer->loadMIDIFile(fromURL);
    return sequencer;
}

SXAppleSequencer::~SXAppleSequencer() {
    SXLog("deinit:");
    // The player goes first because it refers to the sequence, and the tracks go before the
    // sequence that contains them.
    if (musicPlayer_) DisposeMusicPlayer(musicPlayer_);
    if (!sequence_) return;
    for (const auto& track : tracks_)
        if (track->internalMusicTrack()) MusicSequenceDisposeTrack(sequence_, track->internalMusicTrack());
    DisposeMusicSequence(sequence_);
}

MusicTrack SXAppleSequencer::tempoTrack() const {
    MusicTrack track = nullptr;
    if (sequence_) MusicSequenceGetTempoTrack(sequence_, &track);
    return track;
}

// --- Transport ---

void SXAppleSequencer::preroll() {
    if (musicPlayer_) MusicPlayerPreroll(musicPlayer_);
}

void SXAppleSequencer::play() {
    if (musicPlayer_) MusicPlayerStart(musicPlayer_);
}

void SXAppleSequencer::stop() {
    if (musicPlayer_) MusicPlayerStop(musicPlayer_);
}

void SXAppleSequencer::rewind() { setTime(0); }

void SXAppleSequencer::setTime(double beats) {
    if (musicPlayer_) MusicPlayerSetTime(musicPlayer_, beats);
}

bool SXAppleSequencer::isPlaying() const {
    Boolean playing = false;
    if (musicPlayer_) MusicPlayerIsPlaying(musicPlayer_, &playing);
    return playing;
}

void SXAppleSequencer::setRate(double rate) {
    if (musicPlayer_) MusicPlayerSetPlayRateScalar(musicPlayer_, rate);
}

double SXAppleSequencer::rate() const {
    Float64 rate = 1.0;
    if (musicPlayer_) MusicPlayerGetPlayRateScalar(musicPlayer_, &rate);
    return rate;
}

SXDuration SXAppleSequencer::currentPosition() const {
    MusicTimeStamp time = 0;
    if (musicPlayer_) MusicPlayerGetTime(musicPlayer_, &time);
    return SXMusicTrack::beats(time);
}

SXDuration SXAppleSequencer::currentRelativePosition() const {
    SXDuration position = currentPosition();
    // Playing on past the end wraps into the pattern: position 18 with length 16 gives 2. Just the
    // beats change; the duration's other fields stay as currentPosition made them.
    position.beats = std::fmod(position.beats, length().beats);
    return position;
}

// --- Length and looping ---

void SXAppleSequencer::setLoopInfo(const SXDuration& duration, int64_t numberOfLoops) {
    // Tracks added after this call do not get the loop from it, which is why initTracks and
    // addMusicTrackNoteData call enableLooping again while the flag is set.
    for (const auto& track : tracks_) track->setLoopInfo(duration, numberOfLoops);
    loopEnabled_ = true;
}

void SXAppleSequencer::enableLooping() { setLoopInfo(length(), 0); }

void SXAppleSequencer::enableLooping(const SXDuration& loopLength) { setLoopInfo(loopLength, 0); }

void SXAppleSequencer::disableLooping() {
    // Enabling also passes 0 loops, so it is the zero duration that tells the tracks to stop
    // looping.
    for (const auto& track : tracks_) track->setLoopInfo(SXMusicTrack::beats(0), 0);
    loopEnabled_ = false;
}

void SXAppleSequencer::toggleLoop() {
    if (loopEnabled_)
        disableLooping();
    else
        enableLooping();
}

void SXAppleSequencer::setLength(const SXDuration& length) {
    // Every track gets the same length: one refused is refused for all, the tempo track's included.
    if (!SXMusicTrack::isValidLength(length)) {
        SXLog("Length refused:", length.beats);
        return;
    }
    for (const auto& track : tracks_) track->setLength(length);
    if (auto tempo = tempoTrack()) {
        const MusicTimeStamp value = length.beats;
        MusicTrackSetProperty(tempo, kSequenceTrackProperty_TrackLength, &value, 0);
    }
}

SXDuration SXAppleSequencer::length() const {
    // Starts from 0, so a sequencer without tracks has length 0. The tempo track's own length is
    // not considered.
    double longest = 0;
    for (const auto& track : tracks_) longest = std::max(longest, track->length());
    return SXDuration(longest, tempo());
}

// --- Tempo and time signatures ---

void SXAppleSequencer::deleteTempoTrackEvents(const std::function<bool(MusicEventType, const void*)>& match) {
    SXMusicTrack::deleteEvents(tempoTrack(), match, "Unable to create iterator");
}

void SXAppleSequencer::setTempo(double bpm) {
    const double limited = limitedTempo(bpm);
    auto tempo = tempoTrack();
    if (!tempo) return;
    // Must come before the new event is added, or the new event would be deleted with the old
    // ones. Time signatures share this track and survive because the match is on the event type.
    deleteTempoTrackEvents([](MusicEventType type, const void*) { return type == kMusicEventType_ExtendedTempo; });
    MusicTrackNewExtendedTempoEvent(tempo, 0, limited);
}

void SXAppleSequencer::addTempoEventAt(double tempo, const SXDuration& position) {
    // Existing tempo events stay, so this builds up a tempo map where setTempo flattens it.
    if (auto track = tempoTrack()) MusicTrackNewExtendedTempoEvent(track, position.beats, limitedTempo(tempo));
}

double SXAppleSequencer::tempo() const {
    auto track = tempoTrack();
    MusicEventIterator iterator = nullptr;
    // The iterator is made just to learn whether the tempo track can be read, which separates the
    // answer 0 from getTempo's fallback of 120. It is disposed at once; the value comes from a
    // separate scan.
    if (!track || NewMusicEventIterator(track, &iterator) != noErr) return 0;
    DisposeMusicEventIterator(iterator);
    return getTempo(currentPosition().beats);
}

std::vector<std::pair<double, double>> SXAppleSequencer::allTempoEvents() const {
    std::vector<std::pair<double, double>> events;
    auto track = tempoTrack();
    if (!track) return events;
    // Events are collected in track order, which is the time order lastAtOrBefore depends on.
    SXMusicTrack::iterateMusicTrack(track, [&](MusicEventType type, const void* data, UInt32, MusicTimeStamp time) {
        if (type == kMusicEventType_ExtendedTempo && data)
            events.emplace_back(time, static_cast<const ExtendedTempoEvent*>(data)->bpm);
    });
    return events;
}

double SXAppleSequencer::getTempo(double at) const { return lastAtOrBefore(allTempoEvents(), at, 120.0); }

std::vector<std::pair<double, SXTimeSignature>> SXAppleSequencer::allTimeSignatureEvents() const {
    std::vector<std::pair<double, SXTimeSignature>> events;
    auto track = tempoTrack();
    if (!track) {
        SXLog("Couldn't get tempo track");
        return events;
    }
    SXMusicTrack::iterateMusicTrack(track, [&](MusicEventType type, const void* data, UInt32, MusicTimeStamp time) {
        if (!isTimeSignature(type, data)) return;
        const auto* meta = static_cast<const MIDIMetaEvent*>(data);
        const UInt8* bytes = static_cast<const UInt8*>(data) + offsetof(MIDIMetaEvent, data);
        // The length is checked before the second byte is read. A record that is too short, or
        // whose second byte has no matching bottom value, is logged and left out, so
        // getTimeSignature falls back to the entry before it.
        const auto bottom = meta->dataLength >= 2 ? makeTimeSignatureBottomValue(bytes[1]) : std::nullopt;
        if (!bottom) {
            SXLog("Inavlid time signature bottom value");
            return;
        }
        events.emplace_back(time, SXTimeSignature{bytes[0], *bottom});
    });
    return events;
}

SXTimeSignature SXAppleSequencer::getTimeSignature(double at) const {
    return lastAtOrBefore(allTimeSignatureEvents(), at, SXTimeSignature{4, TimeSignatureBottomValue::four});
}

void SXAppleSequencer::addTimeSignatureEvent(double at, const SXTimeSignature& timeSignature,
                                             uint8_t ticksPerMetronomeClick, uint8_t thirtySecondNotesPerQuarter,
                                             bool clearExistingEvents) {
    auto track = tempoTrack();
    if (!track) {
        SXLog("Couldn't get tempo track");
        return;
    }
    // Clearing precedes the insertion so that the new signature is not removed too. Tempo events
    // are untouched because isTimeSignature matches on the meta type.
    if (clearExistingEvents) deleteTempoTrackEvents(isTimeSignature);
    // The record ends in variable-length data, so the buffer is sized as the fixed part plus four
    // data bytes. Using sizeof(MIDIMetaEvent) instead would tie the size to the one byte declared
    // in the struct and its padding.
    std::vector<UInt8> record(offsetof(MIDIMetaEvent, data) + 4, 0);
    auto* meta = reinterpret_cast<MIDIMetaEvent*>(record.data());
    meta->metaEventType = kTimeSignature;
    meta->dataLength = 4;
    // The order of these bytes matters: allTimeSignatureEvents reads the top value from the first
    // and the bottom value from the second.
    const UInt8 data[4] = {timeSignature.topValue, rawValue(timeSignature.bottomValue), ticksPerMetronomeClick,
                           thirtySecondNotesPerQuarter};
    std::copy(data, data + 4, record.begin() + offsetof(MIDIMetaEvent, data));
    if (MusicTrackNewMetaEvent(track, at, meta) != noErr) SXLog("Unable to set time signature");
}

// --- Conversions ---

SXDuration SXAppleSequencer::duration(double seconds) const {
    MusicTimeStamp result = 0;
    // The platform converts the magnitude and the sign is put back afterwards. At a steady 120
    // beats per minute, -2 seconds is looked up as 2, gives 4 beats and returns -4.
    if (sequence_) MusicSequenceGetBeatsForSeconds(sequence_, std::fabs(seconds), &result);
    return SXMusicTrack::beats(seconds > 0 ? result : -result);
}

double SXAppleSequencer::seconds(const SXDuration& duration) const {
    Float64 result = 0;
    if (sequence_) MusicSequenceGetSecondsForBeats(sequence_, std::fabs(duration.beats), &result);
    return duration.beats > 0 ? result : -result;
}

// Asks the sequence rather than tracks_, because initTracks needs the number before the wrappers
// exist. The platform's count leaves out the tempo track.
int SXAppleSequencer::trackCount() const {
    UInt32 count = 0;
    if (sequence_) MusicSequenceGetTrackCount(sequence_, &count);
    return int(count);
}

uint32_t SXAppleSequencer::timeResolution() const {
    if (!sequence_) {
        SXLog("Couldn't get sequence for time resolution");
        return 0;
    }
    auto track = tempoTrack();
    if (!track) {
        SXLog("No tempo track for time resolution");
        return 0;
    }
    UInt32 resolution = 0, size = 0;
    MusicTrackGetProperty(track, kSequenceTrackProperty_TimeResolution, &resolution, &size);
    return resolution;
}

// --- Files and tracks ---

void SXAppleSequencer::loadMIDIFile(const std::string& filename) {
    auto bundle = Bundle::main();
    auto url = bundle ? bundle->url(filename, "mid") : std::nullopt;
    // Returning here, before the URL overload runs, keeps the current tracks and tempo map when
    // the name is not found.
    if (!url) {
        SXLog("No midi file found");
        return;
    }
    loadMIDIFile(*url);
}

void SXAppleSequencer::loadMIDIFile(const URL& fromURL) {
    // Emptying comes first because the file is read into the same sequence, and the wrappers of
    // the old tracks must not outlast those tracks in the list.
    removeTracks();
    if (sequence_) {
        const OSStatus status = MusicSequenceFileLoad(sequence_, fromURL, kMusicSequenceFile_MIDIType, 0);
        if (status != noErr)
            SXLog("error reading midi file url: " + fromURL.description() + ", read status: " + std::to_string(status));
    }
    initTracks();
}

void SXAppleSequencer::addMIDIFileTracks(const std::string& filename, bool useExistingSequencerLength) {
    // The file is read into a temporary sequencer that is disposed on return, so its notes are
    // copied over while its tempo map and time signatures are not.
    auto other = make();
    other->loadMIDIFile(filename);
    addMusicTrackNoteData(*other, useExistingSequencerLength);
}

void SXAppleSequencer::addMIDIFileTracks(const URL& url, bool useExistingSequencerLength) {
    auto other = make();
    other->loadMIDIFile(url);
    addMusicTrackNoteData(*other, useExistingSequencerLength);
}

void SXAppleSequencer::addMusicTrackNoteData(const SXAppleSequencer& from, bool useExistingSequencerLength) {
    if (isPlaying()) {
        SXLog("Can't add tracks during playback");
        return;
    }
    // Taken before the first new track is added, since longer notes could raise length(). With 16
    // beats existing and a file of 32, the flag gives the new tracks 16.
    const SXDuration existingLength = length();
    for (const auto& track : from.tracks_) {
        const auto notes = track->getMIDINoteData();
        // Tracks without notes, such as those holding only text or controllers, produce no new
        // track.
        if (notes.empty()) continue;
        auto added = newTrack("Unnamed");
        if (!added) continue;
        added->replaceMIDINoteData(notes);
        if (useExistingSequencerLength) added->setLength(existingLength);
    }
    // Brings the new tracks into the loop. The loop length becomes the current full length for
    // every track, replacing one given to enableLooping earlier.
    if (loopEnabled_) enableLooping();
}

void SXAppleSequencer::initTracks() {
    const int count = trackCount();
    for (int i = 0; i < count; ++i) {
        MusicTrack track = nullptr;
        if (MusicSequenceGetIndTrack(sequence_, UInt32(i), &track) == noErr && track)
            tracks_.push_back(SXMusicTrack::make(track, "InitializedTrack"));
    }
    if (loopEnabled_) enableLooping();
}

void SXAppleSequencer::removeTracks() {
    if (sequence_) {
        if (auto tempo = tempoTrack()) {
            // length() is computed from the wrappers, so this has to run before tracks_ is
            // cleared.
            MusicTrackClear(tempo, 0, length().beats);
            // The clear above ends at the longest track's length; these two passes also remove
            // signatures and tempos lying at or beyond it, which would otherwise mix with the next
            // file's.
            deleteTempoTrackEvents(isTimeSignature);
            deleteTempoTrackEvents([](MusicEventType type, const void*) { return type == kMusicEventType_ExtendedTempo; });
        }
        for (const auto& track : tracks_)
            if (track->internalMusicTrack()) MusicSequenceDisposeTrack(sequence_, track->internalMusicTrack());
    }
    tracks_.clear();
}

std::shared_ptr<SXMusicTrack> SXAppleSequencer::newTrack(const std::string& name) {
    if (sequence_) {
        MusicTrack track = nullptr;
        if (MusicSequenceNewTrack(sequence_, &track) == noErr && track)
            tracks_.push_back(SXMusicTrack::make(track, name));
    }
    return tracks_.empty() ? nullptr : tracks_.back();
}

void SXAppleSequencer::deleteTrack(int trackIndex) {
    if (isPlaying()) {
        SXLog("Can't delete sequencer track during playback");
        return;
    }
    if (trackIndex >= 0 && trackIndex < int(tracks_.size()) && tracks_[std::size_t(trackIndex)]->internalMusicTrack()) {
        if (!sequence_) {
            SXLog("Can't get sequence");
            return;
        }
        // The handle is read from the wrapper, so disposal precedes the erase. Later tracks then
        // move down by one index, and a wrapper still held elsewhere refers to a disposed track.
        MusicSequenceDisposeTrack(sequence_, tracks_[std::size_t(trackIndex)]->internalMusicTrack());
        tracks_.erase(tracks_.begin() + trackIndex);
        return;
    }
    SXLog("Can't get track for index");
}

void SXAppleSequencer::clearRange(const SXDuration& start, const SXDuration& duration) {
    // The tempo track is not among these, so tempo and time signatures inside the range remain.
    for (const auto& track : tracks_) track->clearRange(start, duration);
}

std::optional<std::vector<uint8_t>> SXAppleSequencer::genData() const {
    if (!sequence_) return std::nullopt;
    std::vector<UInt8> data;
    if (MusicSequenceFileCreateData(sequence_, kMusicSequenceFile_MIDIType, kMusicSequenceFileFlags_EraseFile, 480,
                                    &data) != noErr) {
        SXLog("error creating MusicSequence Data");
        return std::nullopt;
    }
    return data;
}

void SXAppleSequencer::debug() const {
    if (sequence_) CAShow(sequencePointer_);
}

void SXAppleSequencer::setGlobalMIDIOutput(MIDIEndpointRef endpoint) {
    // Applies to the tracks present now; tracks added or loaded later need another call.
    for (const auto& track : tracks_) track->setMIDIOutput(endpoint);
}

// --- Quantized positions ---

std::pair<SXDuration, SXDuration> SXAppleSequencer::quantizedPositions(double quantizationInBeats) const {
    const double r = currentRelativePosition().beats;
    // Removing the remainder of the step rounds down to the grid. With length 16 and step 4, 5.5
    // gives 4 and 8, while 14 gives 12 and, since 16 wraps, 0. A step or length of 0 makes the
    // results not a number.
    const double previous = std::fmod(r - std::fmod(r, quantizationInBeats), length().beats);
    const double next = std::fmod(previous + quantizationInBeats, length().beats);
    return {SXMusicTrack::beats(previous), SXMusicTrack::beats(next)};
}

SXDuration SXAppleSequencer::previousQuantizedPosition(double quantizationInBeats) const {
    return quantizedPositions(quantizationInBeats).first;
}

SXDuration SXAppleSequencer::nextQuantizedPosition(double quantizationInBeats) const {
    return quantizedPositions(quantizationInBeats).second;
}

SXDuration SXAppleSequencer::nearestQuantizedPosition(double quantizationInBeats) const {
    const double r = currentRelativePosition().beats;
    // With length 16 and step 4, position 13 is 1 from 12 and 3 from 16, so it gives 12; position
    // 15 gives 0, the wrapped 16. A tie such as 14 goes to the next position.
    const auto [previous, next] = quantizedPositions(quantizationInBeats);
    // The distance to the next grid position before it wraps into the pattern.
    return r - previous.beats < previous.beats + quantizationInBeats - r ? previous : next;
}
