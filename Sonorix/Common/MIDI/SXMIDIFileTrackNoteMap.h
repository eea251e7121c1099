#pragma once

#include "SXMIDI.h"
#include "SXMIDIBeatObserver.h"
#include "SXMIDIFile.h"
#include "SXMIDINoteDuration.h"
#include "SXMIDITempoListener.h"
#include "SXMIDITempoObserver.h"

#include <memory>
#include <optional>
#include <vector>

// One track of a MIDI file read as notes: the list of notes, the lowest and highest note, the range, the
// tempo and the end of the track. Times are beats: an event's tick position divided by the file's ticks per
// beat; events that cannot be placed so (a file counting time-code frames, or without a header) are skipped.
// Every answer reads the file again.
//
// Making a map also makes the MIDI hub's virtual ports, opens its input from the source of unique ID 1 and its
// output to the destination of unique ID 1, and adds a tempo listener of the map's own to the hub's listeners
// with the map as its tempo and beat observer; the map takes its listener out again when it goes.
class SXMIDIFileTrackNoteMap : public SXMIDITempoObserver,
                               public SXMIDIBeatObserver,
                               public std::enable_shared_from_this<SXMIDIFileTrackNoteMap> {
public:
    // A number below 0 means the first track, one at or past the count the last. A file without tracks
    // logs "No Tracks in the MIDI File" and gives a map of no notes, tempo 120 and end 0.
    static std::shared_ptr<SXMIDIFileTrackNoteMap> make(const SXMIDIFile& midiFile, int trackNum);
    ~SXMIDIFileTrackNoteMap() override;
    SXMIDIFileTrackNoteMap(const SXMIDIFileTrackNoteMap&) = delete;
    SXMIDIFileTrackNoteMap& operator=(const SXMIDIFileTrackNoteMap&) = delete;

    const std::optional<SXMIDIFileTrack>& midiTrack() const { return midiTrack_; }
    const SXMIDIFile& midiFile() const { return midiFile_; }
    std::optional<int> trackNum() const { return trackNum_; }
    const std::shared_ptr<SXMIDI>& midi() const { return midi_; }
    const std::shared_ptr<SXMIDITempoListener>& tempoListener() const { return tempoListener_; }

    // 0 with fewer than two notes.
    int loNote() const;
    int hiNote() const;
    // hiNote - loNote + 1.
    int noteRange() const;
    // From the first set-tempo event of the tempo track (or, without one, of this track); 120 without.
    double currentTempo() const;
    // The end-of-track event's time when it comes first; else, once notes were found, the end of the last
    // note to end; else 0.
    double endOfTrack() const;
    // The notes of the channels of the track's first note-on and first note-off, in the order they ended;
    // a note that never ends is left out.
    std::vector<std::shared_ptr<SXMIDINoteDuration>> noteList() const;

private:
    struct Token {};

public:
    SXMIDIFileTrackNoteMap(Token, const SXMIDIFile& midiFile);

private:
    // An event of the chosen track that has a time, with its bytes as a MIDI event has them (meta events
    // whole: 0xFF, type, length, data).
    struct TimedEvent {
        std::vector<uint8_t> bytes;
        double beats;
    };
    std::vector<TimedEvent> timedEvents(const std::optional<SXMIDIFileTrack>& track) const;

    std::optional<SXMIDIFileTrack> midiTrack_;
    SXMIDIFile midiFile_;
    std::optional<int> trackNum_;
    std::shared_ptr<SXMIDI> midi_;
    std::shared_ptr<SXMIDITempoListener> tempoListener_;
};
