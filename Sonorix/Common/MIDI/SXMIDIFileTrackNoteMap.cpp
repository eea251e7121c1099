/*
 * Reads one track of a MIDI file as notes with start and end times, and ties the map to the hub's
 * tempo tracking. make() picks the track, then opens the ports and registers the listener and
 * observers; the destructor undoes the registrations but leaves the ports as they are. All musical
 * answers pass through timedEvents(), which gives each event its time in beats. noteList() pairs
 * those events into notes, and the note limits and the end of the track build on it.
 */
#include "SXMIDIFileTrackNoteMap.h"

#include "SXLog.h"
#include "SXManager.h"

#include <algorithm>
#include <map>

namespace {

constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kEndOfTrack = 0x2F;
constexpr uint8_t kSetTempo = 0x51;

}  // namespace

SXMIDIFileTrackNoteMap::SXMIDIFileTrackNoteMap(Token, const SXMIDIFile& midiFile) : midiFile_(midiFile) {}

std::shared_ptr<SXMIDIFileTrackNoteMap> SXMIDIFileTrackNoteMap::make(const SXMIDIFile& midiFile, int trackNum) {
    // The map must be owned by a shared pointer before it can be registered as an observer, which
    // a constructor could not do for itself. The private Token keeps outside code from
    // constructing one directly.
    auto map = std::make_shared<SXMIDIFileTrackNoteMap>(Token{}, midiFile);
    map->midi_ = SXManager::midi();
    map->tempoListener_ = SXMIDITempoListener::make(0.98, 1);

    auto tracks = midiFile.tracks();
    if (tracks.empty()) {
        SXLog("No Tracks in the MIDI File");
    } else {
        // With three tracks, -1 gives track 0 and 5 gives track 2. The empty case is handled first
        // because the upper bound would be -1.
        const int chosen = std::clamp(trackNum, 0, int(tracks.size()) - 1);
        map->midiTrack_ = std::move(tracks[std::size_t(chosen)]);
        map->trackNum_ = chosen;
    }

    map->midi_->createVirtualPorts();
    map->midi_->openInput(1);
    map->midi_->openOutput(1);
    map->midi_->addListener(map->tempoListener_);
    if (auto clock = map->tempoListener_->clockListener()) clock->addObserver(map);
    map->tempoListener_->addObserver(map);
    return map;
}

SXMIDIFileTrackNoteMap::~SXMIDIFileTrackNoteMap() {
    // Entries for a map that is going are the ones whose observer is gone.
    if (auto clock = tempoListener_ ? tempoListener_->clockListener() : nullptr) clock->removeObserver(*this);
    if (tempoListener_) tempoListener_->removeObserver(*this);
    if (midi_) midi_->removeListener(tempoListener_);
}

std::vector<SXMIDIFileTrackNoteMap::TimedEvent> SXMIDIFileTrackNoteMap::timedEvents(
    const std::optional<SXMIDIFileTrack>& track) const {
    std::vector<TimedEvent> events;
    const auto ticksPerBeat = midiFile_.ticksPerBeat();
    if (!track || !ticksPerBeat || *ticksPerBeat <= 0) return events;
    for (const auto& chunkEvent : track->chunk().chunkEvents()) {
        const double beats = double(chunkEvent.timeOffset + chunkEvent.deltaTime()) / *ticksPerBeat;
        auto own = chunkEvent.eventData();
        // Meta events are taken here as raw bytes because the MIDI event conversion does not carry
        // them, and the tempo and end-of-track searches need them.
        if (!chunkEvent.runningStatus && !own.empty() && own[0] == kMeta) {
            events.push_back({std::move(own), beats});
        } else if (auto event = SXMIDIEvent::make(chunkEvent)) {
            events.push_back({event->bytes(), beats});
        }
    }
    // Callers read bytes[0] and bytes[1] without checking, so shorter events must go.
    std::erase_if(events, [](const TimedEvent& e) { return e.bytes.size() < 2; });
    return events;
}

std::vector<std::shared_ptr<SXMIDINoteDuration>> SXMIDIFileTrackNoteMap::noteList() const {
    std::vector<std::shared_ptr<SXMIDINoteDuration>> notes;
    std::map<int, double> open;  // note number to note-on time
    std::optional<uint8_t> noteOnStatus, noteOffStatus;
    // An end without an open note is ignored, so a stray note-off adds nothing. Notes are appended
    // as they close, which gives the list its order by end.
    auto close = [&](int note, double end) {
        auto it = open.find(note);
        if (it == open.end()) return;
        notes.push_back(std::make_shared<SXMIDINoteDuration>(it->second, end, note));
        open.erase(it);
    };
    for (const auto& e : timedEvents(midiTrack_)) {
        const uint8_t status = e.bytes[0];
        if (status < 0x80 || status > 0xEF) continue;
        // The full status byte is remembered, channel included: after a first 0x91, a later 0x90
        // opens no note. The note-off status is fixed separately in the same way.
        if (!noteOnStatus && (status & 0xF0) == 0x90) noteOnStatus = status;
        if (!noteOffStatus && (status & 0xF0) == 0x80) noteOffStatus = status;
        const int note = e.bytes[1];
        if (status == noteOnStatus) {
            // A note-on with velocity 0 ends the note: 90 3C 40 at beat 1 and 90 3C 00 at beat 1.5
            // make note 60 from 1 to 1.5. A repeated note-on while the note is open replaces its
            // start time.
            if (e.bytes.size() >= 3 && e.bytes[2] == 0)
                close(note, e.beats);
            else
                open[note] = e.beats;
        } else if (status == noteOffStatus) {
            close(note, e.beats);
        }
    }
    return notes;
}

int SXMIDIFileTrackNoteMap::loNote() const {
    const auto notes = noteList();
    if (notes.size() < 2) return 0;
    return (*std::min_element(notes.begin(), notes.end(), [](auto& a, auto& b) { return a->noteNum < b->noteNum; }))
        ->noteNum;
}

int SXMIDIFileTrackNoteMap::hiNote() const {
    const auto notes = noteList();
    if (notes.size() < 2) return 0;
    return (*std::max_element(notes.begin(), notes.end(), [](auto& a, auto& b) { return a->noteNum < b->noteNum; }))
        ->noteNum;
}

// Both ends count, so notes 48 to 72 give 25. With fewer than two notes both limits are 0 and the
// range is 1.
int SXMIDIFileTrackNoteMap::noteRange() const { return hiNote() - loNote() + 1; }

double SXMIDIFileTrackNoteMap::currentTempo() const {
    const auto tempoTrack = midiFile_.tempoTrack();
    const auto events = timedEvents(tempoTrack ? std::optional<SXMIDIFileTrack>(tempoTrack->track()) : midiTrack_);
    for (const auto& e : events) {
        if (e.bytes.size() < 6 || e.bytes[0] != kMeta || e.bytes[1] != kSetTempo) continue;
        // Bytes 0 to 2 are 0xFF, the type and the length, so the value starts at byte 3; this is
        // why six bytes are required above.
        const uint32_t microsecondsPerBeat = (uint32_t(e.bytes[3]) << 16) | (uint32_t(e.bytes[4]) << 8) | e.bytes[5];
        if (microsecondsPerBeat == 0) continue;  // no tempo at all
        return 60000000.0 / microsecondsPerBeat;
    }
    return 120;
}

double SXMIDIFileTrackNoteMap::endOfTrack() const {
    const auto notes = noteList();
    // When there are notes, the first event already decides: unless it is the end of track, the
    // end of the last closed note is returned. Only a track without notes is searched further for
    // its end-of-track event.
    for (const auto& e : timedEvents(midiTrack_)) {
        if (e.bytes[0] == kMeta && e.bytes[1] == kEndOfTrack) return e.beats;
        if (!notes.empty()) return notes.back()->noteEndTime;
    }
    return 0;
}
