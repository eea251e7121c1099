#pragma once

#include "AppleMIDIEvent.h"
#include "MIDIProgramChangeEvent.h"
#include "MIDITypes.h"
#include "MusicSequenceTypes.h"
#include "SXDuration.h"
#include "SXMIDINoteData.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SXAppleSequencer;

// One track of a platform music sequence (the working track), edited in beats: notes, controllers,
// aftertouch, pitch bend and system-exclusive data, its length and loop, its destination, and removal of
// events by range, note or kind. Beside it the track keeps a snapshot track holding the events the working
// track had when this was made, in the sequence of a sequencer of its own, so that it can be put back.
//
// Problems are reported by log lines only ("internalMusicTrack does not exist" and the like); the
// platform's statuses are not passed on. Positions are read from SXDuration values by their beats alone;
// durations made here have the framework's sample rate and a tempo of 60. Editing during playback is the
// caller's affair. A music track never disposes a platform track.
class SXMusicTrack : public std::enable_shared_from_this<SXMusicTrack> {
public:
    // Durations as the sequences make them: the framework's sample rate, tempo 60.
    static SXDuration beats(double value) { return SXDuration(value, 60); }

    // A new working track and an empty snapshot track, both in a new sequencer's sequence; the working track
    // gets a name event.
    static std::shared_ptr<SXMusicTrack> make(const std::string& name);
    // Wraps the track and adds a name event to it; the snapshot is a copy of it, in a new sequencer.
    static std::shared_ptr<SXMusicTrack> make(MusicTrack musicTrack, const std::string& name);
    // Wraps the track, with no name event; the snapshot is a copy of it, in the given sequencer's sequence.
    static std::shared_ptr<SXMusicTrack> make(MusicTrack musicTrack, std::shared_ptr<SXAppleSequencer> sequencer);
    virtual ~SXMusicTrack();

    MusicTrack internalMusicTrack() const { return internalMusicTrack_; }
    void setInternalMusicTrack(MusicTrack track) { internalMusicTrack_ = track; }
    MusicTrack initMusicTrack() const { return initMusicTrack_; }
    void setInitMusicTrack(MusicTrack track) { initMusicTrack_ = track; }
    const std::shared_ptr<SXAppleSequencer>& sequencer() const { return sequencer_; }
    void setSequencer(std::shared_ptr<SXAppleSequencer> sequencer) { sequencer_ = std::move(sequencer); }
    void* trackPointer() const { return trackPointer_; }
    void* initTrackPointer() const { return initTrackPointer_; }

    // The working and snapshot tracks' length properties, 0 without the track.
    double length() const;
    double initLength() const;
    // True, with a log line, without a working track.
    bool isEmpty() const;
    bool isNotEmpty() const { return !isEmpty(); }

    void setNodeOutput(AUNode node);
    void setMIDIOutput(MIDIEndpointRef endpoint);
    // A loop count beyond a 32-bit count is held at its ends.
    void setLoopInfo(const SXDuration& duration, int64_t numberOfLoops);
    // Sets the length and keeps only what lies before it: notes running past it end there (release velocity 0),
    // events at or after it are removed. A length that is no length (negative, not finite) is refused with a log
    // line, changing nothing.
    void setLength(const SXDuration& length);
    // Whether a track can have the length: 0 beats or more, finite.
    static bool isValidLength(const SXDuration& length);
    // Sets only the length property.
    void setLengthSoft(const SXDuration& length);

    // Every meta event, then (when the track is not empty) every event in [0, length).
    void clear();
    void clearMetaEvents();
    void clearSysExEvents();
    void clearNote(uint8_t note);
    void clearRange(const SXDuration& start, const SXDuration& duration);

    // The channel is stored as given (not masked).
    void add(uint8_t noteNumber, uint8_t velocity, const SXDuration& position, const SXDuration& duration,
             uint8_t channel = 0);
    void add(const SXMIDINoteData& midiNoteData);
    // Empties [0, length), then adds every note in order.
    void replaceMIDINoteData(const std::vector<SXMIDINoteData>& midiNoteData);
    // Channel messages: the channel masked to four bits, the data bytes as given.
    void addController(uint8_t controller, uint8_t value, const SXDuration& position, uint8_t channel = 0);
    void addAftertouch(uint8_t noteNumber, uint8_t pressure, const SXDuration& position, uint8_t channel = 0);
    void addChannelAftertouch(uint8_t pressure, const SXDuration& position, uint8_t channel = 0);
    // 14-bit value, centre 8192.
    void addPitchBend(int value, const SXDuration& position, uint8_t channel = 0);
    void resetPitchBend(const SXDuration& position, uint8_t channel = 0);
    // The bytes unchanged, as one raw-data event.
    void addSysEx(const std::vector<uint8_t>& data, const SXDuration& position);

    // Every note of the working track, in track order.
    std::vector<SXMIDINoteData> getMIDINoteData() const;
    // Merges [0, length) into the other's working track at beat 0, beside its own events.
    void copyAndMergeTo(const SXMusicTrack& musicTrack) const;
    // A new track named "Unnamed" in a sequencer of its own, holding a copy of [0, length); none without a
    // working track.
    std::shared_ptr<SXMusicTrack> copyOf() const;
    // Puts back the snapshot's events and length.
    void resetToInit();

    // Calls the handler with (type, record, record size, time) for every event of the track, in order.
    using EventHandler = std::function<void(MusicEventType, const void*, UInt32, MusicTimeStamp)>;
    static void iterateMusicTrack(MusicTrack track, const EventHandler& midiEventHandler);
    // Deletes the events of the track that match, logging `iteratorFailure` when the track cannot be walked.
    using EventMatch = std::function<bool(MusicEventType, const void*)>;
    static void deleteEvents(MusicTrack track, const EventMatch& match, const std::string& iteratorFailure);

    // --- Listing (SXMusicTrack+Events) ---
    // Every event with data, in track order; none without a working track.
    std::optional<std::vector<AppleMIDIEvent>> eventData() const;
    // The note messages only.
    std::optional<std::vector<AppleMIDIEvent>> noteData() const;
    std::vector<MIDIProgramChangeEvent> programChangeEvents() const;
    // One log line per event.
    void debug() const;

private:
    SXMusicTrack();
    void nameTrack(const std::string& name);
    void clearHelper(MusicEventType type, const std::string& from);
    std::optional<std::vector<AppleMIDIEvent>> getRawEventData(std::optional<MusicEventType> type) const;

    MusicTrack internalMusicTrack_ = nullptr;
    MusicTrack initMusicTrack_ = nullptr;
    std::string name_ = "Unnamed";
    std::shared_ptr<SXAppleSequencer> sequencer_;
    void* trackPointer_ = nullptr;
    void* initTrackPointer_ = nullptr;
};
