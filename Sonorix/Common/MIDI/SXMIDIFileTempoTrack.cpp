/*
 * Finds the first set-tempo event of a track and turns its bytes into beats per minute.
 */
#include "SXMIDIFileTempoTrack.h"

#include <algorithm>
#include <cmath>

std::optional<SXMIDIFileTempoTrack> SXMIDIFileTempoTrack::make(const MIDIFileTrackChunk& trackChunk) {
    SXMIDIFileTrack track(trackChunk);
    for (const auto& meta : track.metaEvents())
        if (meta.type() == SXMIDIMetaEventType::setTempo) return SXMIDIFileTempoTrack(std::move(track), meta.data());
    return std::nullopt;
}

float SXMIDIFileTempoTrack::tempo() const {
    if (tempoData_.empty()) return defaultTempo;
    uint32_t microsecondsPerQuarter = 0;
    // Counting from the end skips the event's prefix: FF 51 03 07 A1 20 leaves 0x07A120, or 500000
    // microseconds, which is 120 beats per minute. Shorter data is read whole.
    for (auto it = tempoData_.end() - std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(tempoData_.size()));
         it != tempoData_.end(); ++it)
        microsecondsPerQuarter = microsecondsPerQuarter << 8 | *it;
    // A quarter note of no time has no finite tempo.
    if (microsecondsPerQuarter == 0) return defaultTempo;
    const float bpm = 60000000.0f / static_cast<float>(microsecondsPerQuarter);
    return static_cast<float>(std::trunc(static_cast<double>(bpm) * 10000) * 0.0001);
}
