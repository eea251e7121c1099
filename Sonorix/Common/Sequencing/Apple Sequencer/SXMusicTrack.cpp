/*
 * Edits a platform music track through its handle, turning beat values into platform event records
 * and back. The make functions fill two handles, one for the working track and one for a snapshot,
 * and later edits go to the working one until resetToInit() merges the snapshot back. Adding
 * builds a record and inserts it; listing and selective deletion step through events with
 * MusicTrackWalk, while range edits use the platform's clear, copy and merge calls. Those range
 * edits depend on the length property, so the order in which length is set, events are cleared and
 * events are copied matters.
 */
#include "SXMusicTrack.h"

#include "MusicEventIterator.h"
#include "MusicSequence.h"
#include "MusicTrack.h"
#include "MusicTrackWalk.h"
#include "SXAppleSequencer.h"
#include "SXLog.h"
#include "SXSettings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kNoTrack = "internalMusicTrack does not exist";

// A missing track and a failed read both give 0, so a caller cannot tell either from a track of
// length zero.
double lengthOf(MusicTrack track) {
    if (!track) return 0;
    MusicTimeStamp length = 0;
    UInt32 size = 0;
    return MusicTrackGetProperty(track, kSequenceTrackProperty_TrackLength, &length, &size) == noErr ? length : 0;
}

void setLengthOf(MusicTrack track, double length) {
    MusicTrackSetProperty(track, kSequenceTrackProperty_TrackLength, &length, 0);
}

// Shared by the controller, aftertouch and pitch bend methods, which pass a status byte with the
// channel already in its low four bits. The null check for all of them is here.
void addChannelMessage(MusicTrack track, uint8_t status, uint8_t data1, uint8_t data2, const SXDuration& position) {
    if (!track) {
        SXLog(kNoTrack);
        return;
    }
    const MIDIChannelMessage message{status, data1, data2, 0};
    MusicTrackNewMIDIChannelEvent(track, position.beats, &message);
}

}  // namespace

SXMusicTrack::SXMusicTrack() = default;

SXMusicTrack::~SXMusicTrack() = default;

std::shared_ptr<SXMusicTrack> SXMusicTrack::make(const std::string& name) {
    // The constructor is private, so std::make_shared cannot reach it and the object is created
    // with new.
    std::shared_ptr<SXMusicTrack> track(new SXMusicTrack());
    track->sequencer_ = SXAppleSequencer::make();
    track->name_ = name;
    if (auto sequence = track->sequencer_->sequence()) {
        MusicSequenceNewTrack(sequence, &track->internalMusicTrack_);
        MusicSequenceNewTrack(sequence, &track->initMusicTrack_);
    }
    // Copied only after MusicSequenceNewTrack has filled the handles; without a sequence both stay
    // null.
    track->trackPointer_ = track->internalMusicTrack_;
    track->initTrackPointer_ = track->initMusicTrack_;
    track->nameTrack(name);
    return track;
}

std::shared_ptr<SXMusicTrack> SXMusicTrack::make(MusicTrack musicTrack, const std::string& name) {
    std::shared_ptr<SXMusicTrack> track(new SXMusicTrack());
    track->sequencer_ = SXAppleSequencer::make();
    track->name_ = name;
    track->internalMusicTrack_ = musicTrack;
    track->trackPointer_ = musicTrack;
    // Naming comes before the merge below, so the name event is already in the track from which
    // the snapshot is taken.
    track->nameTrack(name);
    if (auto sequence = track->sequencer_->sequence()) MusicSequenceNewTrack(sequence, &track->initMusicTrack_);
    track->initTrackPointer_ = track->initMusicTrack_;
    if (track->initMusicTrack_) MusicTrackMerge(musicTrack, 0, track->length(), track->initMusicTrack_, 0);
    return track;
}

// No name is passed or written here, so name_ keeps its default. The snapshot becomes one more
// track in the sequence of the sequencer passed in.
std::shared_ptr<SXMusicTrack> SXMusicTrack::make(MusicTrack musicTrack, std::shared_ptr<SXAppleSequencer> sequencer) {
    std::shared_ptr<SXMusicTrack> track(new SXMusicTrack());
    track->internalMusicTrack_ = musicTrack;
    track->trackPointer_ = musicTrack;
    track->sequencer_ = std::move(sequencer);
    if (track->sequencer_ && track->sequencer_->sequence())
        MusicSequenceNewTrack(track->sequencer_->sequence(), &track->initMusicTrack_);
    track->initTrackPointer_ = track->initMusicTrack_;
    if (track->initMusicTrack_) MusicTrackMerge(musicTrack, 0, track->length(), track->initMusicTrack_, 0);
    return track;
}

void SXMusicTrack::nameTrack(const std::string& name) {
    // MIDIMetaEvent ends in a variable-length data array, so the buffer is sized from the offset
    // of that array plus the text: a name of four bytes needs the header and four more. The text
    // has no terminator; dataLength alone marks its end.
    std::vector<UInt8> record(offsetof(MIDIMetaEvent, data) + name.size(), 0);
    auto* meta = reinterpret_cast<MIDIMetaEvent*>(record.data());
    meta->metaEventType = 3;  // sequence or track name
    meta->dataLength = UInt32(name.size());
    if (!name.empty()) std::memcpy(record.data() + offsetof(MIDIMetaEvent, data), name.data(), name.size());
    if (MusicTrackNewMetaEvent(internalMusicTrack_, 0, meta) != noErr) SXLog("Unable to name Track");
}

double SXMusicTrack::length() const { return lengthOf(internalMusicTrack_); }

double SXMusicTrack::initLength() const { return lengthOf(initMusicTrack_); }

// A new iterator stands on the first event, so having no current event means the track holds none.
// Any kind of event counts, a name event included, and the length property plays no part. A failed
// iterator also answers true, which makes clear() and setLength() skip their work on the events.
bool SXMusicTrack::isEmpty() const {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return true;
    }
    MusicEventIterator iterator = nullptr;
    if (NewMusicEventIterator(internalMusicTrack_, &iterator) != noErr) {
        SXLog("Unable to create iterator in isEmpty");
        return true;
    }
    Boolean hasEvent = false;
    MusicEventIteratorHasCurrentEvent(iterator, &hasEvent);
    // The iterator is owned here and must be released before returning.
    DisposeMusicEventIterator(iterator);
    return !hasEvent;
}

void SXMusicTrack::setNodeOutput(AUNode node) {
    if (internalMusicTrack_) MusicTrackSetDestNode(internalMusicTrack_, node);
}

void SXMusicTrack::setMIDIOutput(MIDIEndpointRef endpoint) {
    if (internalMusicTrack_) MusicTrackSetDestMIDIEndpoint(internalMusicTrack_, endpoint);
}

void SXMusicTrack::setLoopInfo(const SXDuration& duration, int64_t numberOfLoops) {
    if (!internalMusicTrack_) return;
    // Clamped while still 64 bits wide, because narrowing first would wrap: 3,000,000,000 loops
    // become 2,147,483,647 rather than a negative count.
    const MusicTrackLoopInfo info{duration.beats,
                                  SInt32(std::clamp<int64_t>(numberOfLoops, std::numeric_limits<SInt32>::min(),
                                                             std::numeric_limits<SInt32>::max()))};
    MusicTrackSetProperty(internalMusicTrack_, kSequenceTrackProperty_LoopInfo, &info, sizeof info);
}

// Events beyond the new length stay in the track, unlike with setLength().
void SXMusicTrack::setLengthSoft(const SXDuration& length) {
    if (internalMusicTrack_) setLengthOf(internalMusicTrack_, length.beats);
}

bool SXMusicTrack::isValidLength(const SXDuration& length) { return std::isfinite(length.beats) && length.beats >= 0; }

// Works by copying the part to keep into a temporary sequence, emptying the track, copying that
// part back and then shortening notes that overrun. Every return after the temporary sequence
// exists has to dispose it, which also disposes the copy track inside it.
void SXMusicTrack::setLength(const SXDuration& length) {
    const double newLength = length.beats;
    // Refused before anything is touched: the track's events are cleared and copied back by the length.
    if (!isValidLength(length)) {
        SXLog("Length refused:", newLength);
        return;
    }
    MusicSequence temporary = nullptr;
    if (NewMusicSequence(&temporary) != noErr) {
        SXLog("Unable to create temp sequence in setLength");
        return;
    }
    MusicTrack copy = nullptr;
    if (MusicSequenceNewTrack(temporary, &copy) != noErr || !internalMusicTrack_) {
        SXLog(kNoTrack);
        DisposeMusicSequence(temporary);
        return;
    }
    // Set before clear() below, which reads length() to decide how far to clear.
    setLengthOf(internalMusicTrack_, newLength);
    if (isEmpty()) {
        setLengthOf(internalMusicTrack_, newLength);
        DisposeMusicSequence(temporary);
        return;
    }
    // The kept part must be set aside before clear(), which also deletes meta events wherever they
    // lie; those before the new length come back with this copy.
    MusicTrackCopyInsert(internalMusicTrack_, 0, newLength, copy, 0);
    clear();
    // What lies at or after the new length goes too: copying the rest back would move it on by the length.
    MusicTrackClear(internalMusicTrack_, newLength, DBL_MAX);
    setLengthOf(internalMusicTrack_, newLength);
    MusicTrackCopyInsert(copy, 0, newLength, internalMusicTrack_, 0);

    using Walk = MusicTrackWalk;
    const bool walked = Walk::walk(internalMusicTrack_, [&](const Walk::Event& event) {
        if (event.type != kMusicEventType_MIDINoteMessage) return Walk::Step::next;
        if (!event.data) {
            SXLog("Problem with raw midi note message");
            return Walk::Step::stop;
        }
        const auto* note = static_cast<const MIDINoteMessage*>(event.data);
        // Strictly less, so a note ending exactly at the new length is left alone. With a new
        // length of 4, a note at beat 3 lasting 2 would end at 5 and is cut to 1. Copied notes
        // start before the new length, so the cut duration stays above zero.
        if (newLength < event.time + note->duration) {
            const MIDINoteMessage cut{note->channel, note->note, note->velocity, 0, Float32(newLength - event.time)};
            MusicEventIteratorSetEventInfo(event.iterator, kMusicEventType_MIDINoteMessage, &cut);
        }
        return Walk::Step::next;
    });
    if (!walked) SXLog("Unable to create iterator in setLength");
    DisposeMusicSequence(temporary);
    // Copying back lengthened the track to the notes' old ends.
    if (walked) setLengthOf(internalMusicTrack_, newLength);
}

// Meta events go first, so a track that held nothing else is already empty at the check and needs
// no range clear.
void SXMusicTrack::clear() {
    clearMetaEvents();
    if (internalMusicTrack_ && !isEmpty()) MusicTrackClear(internalMusicTrack_, 0, length());
}

void SXMusicTrack::clearMetaEvents() { clearHelper(kMusicEventType_Meta, "clearMetaEvents"); }

// Removes the kind of event that addSysEx() inserts, over the whole track whatever its length
// property says.
void SXMusicTrack::clearSysExEvents() { clearHelper(kMusicEventType_MIDIRawData, "clearSysExEvents"); }

// Matches on the event type alone; the name in `from` serves only the log line.
void SXMusicTrack::clearHelper(MusicEventType type, const std::string& from) {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    deleteEvents(internalMusicTrack_, [type](MusicEventType eventType, const void*) { return eventType == type; },
                 "Unable to create iterator in " + from);
}

// Matches the note number on every channel and at every position. A note event without data is
// left in place, since its number cannot be read.
void SXMusicTrack::clearNote(uint8_t note) {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    deleteEvents(
        internalMusicTrack_,
        [note](MusicEventType type, const void* data) {
            return type == kMusicEventType_MIDINoteMessage && data &&
                   static_cast<const MIDINoteMessage*>(data)->note == note;
        },
        "Unable to create iterator in clearNote");
}

void SXMusicTrack::deleteEvents(MusicTrack track, const EventMatch& match, const std::string& iteratorFailure) {
    using Walk = MusicTrackWalk;
    const bool walked = Walk::walk(track, [&](const Walk::Event& event) {
        if (!match(event.type, event.data)) return Walk::Step::next;
        MusicEventIteratorDeleteEvent(event.iterator);
        // Deleting moves the iterator on to the following event by itself. Stepping as well would
        // skip that event, so of two adjacent matches the second would survive.
        return Walk::Step::stay;
    });
    if (!walked) SXLog(iteratorFailure);
}

// The end is exclusive: start 2 with duration 3 clears from beat 2 up to 5, and an event at beat 5
// stays.
void SXMusicTrack::clearRange(const SXDuration& start, const SXDuration& duration) {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    if (!isEmpty()) MusicTrackClear(internalMusicTrack_, start.beats, start.beats + duration.beats);
}

void SXMusicTrack::add(uint8_t noteNumber, uint8_t velocity, const SXDuration& position, const SXDuration& duration,
                       uint8_t channel) {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    // The platform record holds the duration in single precision while the position stays double.
    // A duration of 0.1 therefore reads back from getMIDINoteData() slightly off, so compare
    // durations with a tolerance.
    const MIDINoteMessage message{channel, noteNumber, velocity, 0, Float32(duration.beats)};
    MusicTrackNewMIDINoteEvent(internalMusicTrack_, position.beats, &message);
}

void SXMusicTrack::add(const SXMIDINoteData& note) {
    add(note.noteNumber, note.velocity, note.position, note.duration, note.channel);
}

void SXMusicTrack::replaceMIDINoteData(const std::vector<SXMIDINoteData>& midiNoteData) {
    clearRange(beats(0), beats(length()));
    for (const auto& note : midiNoteData) add(note);
}

void SXMusicTrack::addController(uint8_t controller, uint8_t value, const SXDuration& position, uint8_t channel) {
    // 0xB0 is the control change status. The mask keeps a large channel from spilling into the
    // message kind: channel 17 becomes 1, giving 0xB1.
    addChannelMessage(internalMusicTrack_, uint8_t(0xB0 + (channel & 0x0F)), controller, value, position);
}

void SXMusicTrack::addAftertouch(uint8_t noteNumber, uint8_t pressure, const SXDuration& position, uint8_t channel) {
    // 0xA0 is pressure for a single key, so the note number travels as the first data byte.
    addChannelMessage(internalMusicTrack_, uint8_t(0xA0 + (channel & 0x0F)), noteNumber, pressure, position);
}

void SXMusicTrack::addChannelAftertouch(uint8_t pressure, const SXDuration& position, uint8_t channel) {
    // Channel pressure has one data byte; the second is unused and set to 0.
    addChannelMessage(internalMusicTrack_, uint8_t(0xD0 + (channel & 0x0F)), pressure, 0, position);
}

void SXMusicTrack::addPitchBend(int value, const SXDuration& position, uint8_t channel) {
    // The low seven bits go first, then the high seven, as MIDI orders them. The centre 8192 gives
    // 0 and 64, the top value 16383 gives 127 and 127. Bits above the fourteenth are dropped, so
    // 16384 wraps to 0.
    addChannelMessage(internalMusicTrack_, uint8_t(0xE0 + (channel & 0x0F)), uint8_t(value & 0x7F),
                      uint8_t((value >> 7) & 0x7F), position);
}

void SXMusicTrack::resetPitchBend(const SXDuration& position, uint8_t channel) { addPitchBend(8192, position, channel); }

void SXMusicTrack::addSysEx(const std::vector<uint8_t>& data, const SXDuration& position) {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    // Same layout as in nameTrack(): a header followed by as many bytes as the length field says.
    std::vector<UInt8> record(offsetof(MIDIRawData, data) + data.size(), 0);
    reinterpret_cast<MIDIRawData*>(record.data())->length = UInt32(data.size());
    if (!data.empty()) std::memcpy(record.data() + offsetof(MIDIRawData, data), data.data(), data.size());
    if (MusicTrackNewMIDIRawDataEvent(internalMusicTrack_, position.beats,
                                      reinterpret_cast<const MIDIRawData*>(record.data())) != noErr)
        SXLog("Unable to insert raw midi data");
}

std::vector<SXMIDINoteData> SXMusicTrack::getMIDINoteData() const {
    std::vector<SXMIDINoteData> notes;
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return notes;
    }
    iterateMusicTrack(internalMusicTrack_, [&](MusicEventType type, const void* data, UInt32, MusicTimeStamp time) {
        if (type != kMusicEventType_MIDINoteMessage) return;
        // A note without data is logged and skipped here, and the listing goes on; setLength()
        // stops its walk at one.
        if (!data) {
            SXLog("Problem with raw midi note message");
            return;
        }
        const auto* note = static_cast<const MIDINoteMessage*>(data);
        // Duration comes before position here, the reverse of the order in add().
        notes.push_back({note->note, note->velocity, note->channel, beats(double(note->duration)), beats(time)});
    });
    return notes;
}

// The argument is const, yet its platform track gains events: constness covers the handle, not the
// track behind it.
void SXMusicTrack::copyAndMergeTo(const SXMusicTrack& musicTrack) const {
    if (!internalMusicTrack_ || !musicTrack.internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    MusicTrackMerge(internalMusicTrack_, 0, length(), musicTrack.internalMusicTrack_, 0);
}

std::shared_ptr<SXMusicTrack> SXMusicTrack::copyOf() const {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return nullptr;
    }
    auto copy = make("Unnamed");
    // The new track's handle stays null when its sequencer has no sequence, and then there is
    // nothing to merge into.
    if (!copy->internalMusicTrack_) {
        SXLog(kNoTrack);
        return nullptr;
    }
    MusicTrackMerge(internalMusicTrack_, 0, length(), copy->internalMusicTrack_, 0);
    return copy;
}

void SXMusicTrack::resetToInit() {
    if (!internalMusicTrack_) {
        SXLog(kNoTrack);
        return;
    }
    // The snapshot's length is read first and drives the whole restore: it becomes the working
    // track's length, which in turn bounds the merge.
    const double snapshotLength = initLength();
    clear();
    if (!initMusicTrack_) return;
    // clear() reaches only up to the old length, so this call also removes events lying beyond it.
    // It must come before the merge, which would otherwise mix the snapshot with those leftovers
    // and take its range from the old length.
    setLength(beats(snapshotLength));
    setLengthOf(initMusicTrack_, snapshotLength);
    MusicTrackMerge(initMusicTrack_, 0, length(), internalMusicTrack_, 0);
}

// The handler returns nothing and so cannot end the walk early; a caller that has seen enough must
// ignore the remaining events.
void SXMusicTrack::iterateMusicTrack(MusicTrack track, const EventHandler& midiEventHandler) {
    using Walk = MusicTrackWalk;
    const bool walked = Walk::walk(track, [&](const Walk::Event& event) {
        midiEventHandler(event.type, event.data, event.size, event.time);
        return Walk::Step::next;
    });
    if (!walked) SXLog("Unable to create iterator");
}
