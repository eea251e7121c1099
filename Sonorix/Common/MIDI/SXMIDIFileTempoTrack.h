#pragma once

#include "SXMIDIFileTrack.h"

// The first track of a format-1 MIDI file, which carries the tempo: the track with the bytes of its
// first set-tempo meta event.
class SXMIDIFileTempoTrack {
public:
    static constexpr float defaultTempo = 120;

    // Nothing when the track holds no set-tempo event.
    static std::optional<SXMIDIFileTempoTrack> make(const MIDIFileTrackChunk& trackChunk);

    const SXMIDIFileTrack& track() const { return track_; }
    // The whole set-tempo event: 0xFF 0x51, its length and its data.
    const std::vector<uint8_t>& tempoData() const { return tempoData_; }
    void setTempoData(std::vector<uint8_t> data) { tempoData_ = std::move(data); }

    std::vector<SXMIDIEvent> events() const { return track_.events(); }
    std::vector<SXMIDIMetaEvent> metaEvents() const { return track_.metaEvents(); }
    double length() const { return track_.length(); }
    std::optional<std::string> name() const { return track_.name(); }

    // Beats per minute from the microseconds per quarter note in the last three bytes of tempoData,
    // truncated to four decimals; 120 when there are none, or when they say 0 (no tempo at all).
    float tempo() const;

private:
    SXMIDIFileTempoTrack(SXMIDIFileTrack track, std::vector<uint8_t> tempoData)
        : track_(std::move(track)), tempoData_(std::move(tempoData)) {}

    SXMIDIFileTrack track_;
    std::vector<uint8_t> tempoData_;
};
