#pragma once

#include "MIDITypes.h"
#include "MusicSequenceTypes.h"
#include "SXDuration.h"
#include "SXTimeSignature.h"
#include "URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SXMusicTrack;

// A platform music sequence and the player that plays it, with every track of the sequence wrapped in an
// SXMusicTrack: Standard MIDI Files loaded from the main bundle or a URL, notes of other files added as
// tracks, the sequence written as Standard MIDI File data (480 ticks a beat), tempo and time signatures on
// the tempo track, length and looping applied to every track, play rate, transport and positions in beats.
//
// Problems are reported by log lines only; operations that need the sequence, the player or the tempo track
// do nothing (or answer as documented) without them. Positions made here are SXDurations with the framework's
// sample rate and a tempo of 60, except length, which carries the sequencer's tempo. Tempos written are kept
// within 10 … 280. Control thread only.
class SXAppleSequencer : public std::enable_shared_from_this<SXAppleSequencer> {
public:
    static std::shared_ptr<SXAppleSequencer> make();
    // make() and loadMIDIFile with the name, or with the URL.
    static std::shared_ptr<SXAppleSequencer> make(const std::string& filename);
    static std::shared_ptr<SXAppleSequencer> make(const URL& fromURL);
    // Logs "deinit:", disposes the player, the wrapped tracks and the sequence.
    virtual ~SXAppleSequencer();
    SXAppleSequencer(const SXAppleSequencer&) = delete;
    SXAppleSequencer& operator=(const SXAppleSequencer&) = delete;

    MusicSequence sequence() const { return sequence_; }
    void setSequence(MusicSequence sequence) { sequence_ = sequence; }
    void* sequencePointer() const { return sequencePointer_; }
    void setSequencePointer(void* pointer) { sequencePointer_ = pointer; }
    const std::vector<std::shared_ptr<SXMusicTrack>>& tracks() const { return tracks_; }
    void setTracks(std::vector<std::shared_ptr<SXMusicTrack>> tracks) { tracks_ = std::move(tracks); }
    MusicPlayer musicPlayer() const { return musicPlayer_; }
    bool loopEnabled() const { return loopEnabled_; }

    void preroll();
    void play();
    void stop();
    void rewind();
    void setTime(double beats);
    bool isPlaying() const;
    void setRate(double rate);
    // 1 without a player.
    double rate() const;
    // The player's time in beats.
    SXDuration currentPosition() const;
    // The position modulo the length (not a number when the length is 0).
    SXDuration currentRelativePosition() const;

    void toggleLoop();
    void enableLooping();
    void enableLooping(const SXDuration& loopLength);
    void disableLooping();
    void setLoopInfo(const SXDuration& duration, int64_t numberOfLoops);
    // The hard length change of every track, then the tempo track's length.
    void setLength(const SXDuration& length);
    // The longest track's, with the sequencer's tempo.
    SXDuration length() const;

    // One tempo from beat 0: every tempo event goes, other events of the tempo track stay.
    void setTempo(double bpm);
    void addTempoEventAt(double tempo, const SXDuration& position);
    // The tempo of the last tempo event at or before the playing position; 120 when there is none, 0 without a
    // sequence or tempo track.
    double tempo() const;
    // (time, beats per minute) of every tempo event.
    std::vector<std::pair<double, double>> allTempoEvents() const;
    // The last tempo event's at or before the position; 120 when none.
    double getTempo(double at) const;
    std::vector<std::pair<double, SXTimeSignature>> allTimeSignatureEvents() const;
    // The last time signature's at or before the position; 4/4 when none.
    SXTimeSignature getTimeSignature(double at) const;
    void addTimeSignatureEvent(double at, const SXTimeSignature& timeSignature, uint8_t ticksPerMetronomeClick,
                               uint8_t thirtySecondNotesPerQuarter, bool clearExistingEvents);

    // On the tempo map; negative values keep their sign.
    SXDuration duration(double seconds) const;
    double seconds(const SXDuration& duration) const;

    int trackCount() const;
    uint32_t timeResolution() const;

    // The main bundle's resource of that name and type "mid".
    void loadMIDIFile(const std::string& filename);
    // Drops the wrapped tracks and the tempo map, loads the file and wraps the sequence's tracks again (also
    // after a failed load).
    void loadMIDIFile(const URL& fromURL);
    // The notes of each track of the file, as new tracks.
    void addMIDIFileTracks(const std::string& filename, bool useExistingSequencerLength);
    void addMIDIFileTracks(const URL& url, bool useExistingSequencerLength);
    // A new track, wrapped with that name; the last track (none when there are none).
    std::shared_ptr<SXMusicTrack> newTrack(const std::string& name);
    void deleteTrack(int trackIndex);
    void clearRange(const SXDuration& start, const SXDuration& duration);
    std::optional<std::vector<uint8_t>> genData() const;
    // The platform's description of the sequence on the console.
    void debug() const;
    void setGlobalMIDIOutput(MIDIEndpointRef endpoint);

    // Grid positions around the relative playing position for a step in beats.
    SXDuration nearestQuantizedPosition(double quantizationInBeats) const;
    SXDuration previousQuantizedPosition(double quantizationInBeats) const;
    SXDuration nextQuantizedPosition(double quantizationInBeats) const;

private:
    SXAppleSequencer();
    MusicTrack tempoTrack() const;
    void addMusicTrackNoteData(const SXAppleSequencer& from, bool useExistingSequencerLength);
    void initTracks();
    void removeTracks();
    // Deletes the tempo track's events that match.
    void deleteTempoTrackEvents(const std::function<bool(MusicEventType, const void*)>& match);
    std::pair<SXDuration, SXDuration> quantizedPositions(double quantizationInBeats) const;

    MusicSequence sequence_ = nullptr;
    void* sequencePointer_ = nullptr;
    std::vector<std::shared_ptr<SXMusicTrack>> tracks_;
    MusicPlayer musicPlayer_ = nullptr;
    bool loopEnabled_ = false;
};
