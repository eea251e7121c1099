#include "SXSequencerEngineDSPKernel.h"

#include "MusicDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kNoRequest = std::numeric_limits<double>::quiet_NaN();

}  // namespace

SXSequencerEngineDSPKernel::SXSequencerEngineDSPKernel() : requestedTempo_(kNoRequest), requestedSeek_(kNoRequest) {
    pattern_ = &patterns_.current();
}

SXSequencerEngineDSPKernel::~SXSequencerEngineDSPKernel() = default;

void SXSequencerEngineDSPKernel::allocatePlayingNotes() {
    if (playingNotes_) return;
    playingNotes_ = std::make_unique<PlayingNote[]>(kPlayingNotesCapacity);
    playingNotesCapacity_ = kPlayingNotesCapacity;
}

// --- Pattern editing (control thread) ---

void SXSequencerEngineDSPKernel::publishPattern() {
    patterns_.publish(std::make_unique<const SXSequencerPattern>(editedPattern_));
}

void SXSequencerEngineDSPKernel::addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat) {
    if (!std::isfinite(beat)) return;
    editedPattern_.addEvent(status, data1, data2, beat);
    publishPattern();
}

void SXSequencerEngineDSPKernel::addMIDINote(uint8_t noteNumber, uint8_t velocity, double beat, double duration) {
    if (!std::isfinite(beat) || !std::isfinite(duration)) return;
    editedPattern_.addNote(noteNumber, velocity, beat, duration);
    publishPattern();
}

void SXSequencerEngineDSPKernel::removeEvent(double beat) {
    editedPattern_.removeEvents(beat);
    publishPattern();
}

void SXSequencerEngineDSPKernel::removeNote(double beat) {
    editedPattern_.removeNotes(beat);
    publishPattern();
}

void SXSequencerEngineDSPKernel::clear() {
    editedPattern_ = SXSequencerPattern();
    publishPattern();
}

// --- Transport (control thread) ---

void SXSequencerEngineDSPKernel::setTempo(double bpm) {
    if (!std::isfinite(bpm) || bpm <= 0) return;
    tempo_.store(bpm, std::memory_order_relaxed);
    requestedTempo_.store(bpm, std::memory_order_release);
}

void SXSequencerEngineDSPKernel::setLength(double beats) {
    if (!std::isfinite(beats)) return;
    length_.store(std::max(0.0, beats), std::memory_order_relaxed);
}

void SXSequencerEngineDSPKernel::seekTo(double beat) {
    if (!std::isfinite(beat)) return;
    requestedSeek_.store(beat, std::memory_order_release);
}

// --- Render side ---

int32_t SXSequencerEngineDSPKernel::samples(double beats) const {
    const double x = beats / renderTempo_ * 60.0 * double(sampleRate);
    if (std::isnan(x)) return 0;
    return int32_t(std::clamp(x, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

double SXSequencerEngineDSPKernel::foldedBeats(int64_t position) const {
    const int64_t len = samples(length_.load(std::memory_order_relaxed));
    const int64_t wrapped = (position == 0 || len == 0) ? 0 : position < 0 ? position : position % len;
    return renderTempo_ / 60.0 * double(wrapped) / double(sampleRate);
}

void SXSequencerEngineDSPKernel::applyRequests() {
    pattern_ = &patterns_.current();
    int64_t position = positionInSamples_.load(std::memory_order_relaxed);
    const double tempo = requestedTempo_.exchange(kNoRequest, std::memory_order_acquire);
    if (!std::isnan(tempo)) {
        const double beats = foldedBeats(position);
        // What is left of each playing note keeps its length in beats. It is counted from the next window's
        // start, a cycle ahead of the position, while the position itself is what the new tempo rescales.
        const double scale = renderTempo_ / tempo;
        for (std::size_t i = 0; i < playingNoteCount_; ++i) {
            int64_t& endsIn = playingNotes_[i].endsIn;
            endsIn = std::max<int64_t>(0, std::llround(double(endsIn + lastFrames_) * scale) - lastFrames_);
        }
        renderTempo_ = tempo;
        position = samples(beats);
    }
    const double seek = requestedSeek_.exchange(kNoRequest, std::memory_order_acquire);
    if (!std::isnan(seek)) position = samples(seek);
    positionInSamples_.store(position, std::memory_order_relaxed);
    currentPosition_.store(foldedBeats(position), std::memory_order_relaxed);
    if (stopNotesRequested_.exchange(false, std::memory_order_acquire))
        while (playingNoteCount_ > 0) stopNoteAt(0, 0);
}

void SXSequencerEngineDSPKernel::send(uint8_t status, uint8_t data1, uint8_t data2, uint32_t offset) const {
    if (!seqEnabled_.load(std::memory_order_relaxed)) return;
    // Sequentially consistent against a change of target: the unit then waits out the renders that missed it.
    MusicDeviceMIDIEvent(targetAU_.load(std::memory_order_seq_cst), status, data1, data2, offset);
}

int64_t SXSequencerEngineDSPKernel::durationInSamples(const MIDINote& note, int64_t len) const {
    const double on = note.noteOn.beat, length = length_.load(std::memory_order_relaxed);
    const double duration = note.noteOff.beat - on;
    if (duration < 0) {
        // Ends where its note-off beat falls in the next pass.
        const int64_t early = (int64_t(samples(on)) - samples(note.noteOff.beat)) % len;
        return len - early;
    }
    // Whole passes counted apart, so that k pattern lengths make exactly k loop points; a rest a rounding above
    // zero adds nothing, one below it ends the note a sample before its next start, never after.
    const double passes = std::min(std::floor(duration / length), double(std::numeric_limits<int32_t>::max()));
    const double rest = duration - passes * length;
    return int64_t(passes) * len + (int64_t(samples(on + rest)) - samples(on));
}

bool SXSequencerEngineDSPKernel::playNote(const MIDINote& note, uint32_t offset) {
    if (note.noteOn.data2 == 0) {
        send(note.noteOff.status, note.noteOff.data1, note.noteOff.data2, offset);
        return false;
    }
    if (playingNoteCount_ >= playingNotesCapacity_) return false;  // no room to remember its end: not played at all
    send(note.noteOn.status, note.noteOn.data1, note.noteOn.data2, offset);
    playingNotes_[playingNoteCount_++] = {note};
    return true;
}

void SXSequencerEngineDSPKernel::stopNoteAt(std::size_t index, uint32_t offset) {
    const MIDIEvent& off = playingNotes_[index].note.noteOff;
    send(off.status, off.data1, off.data2, offset);
    std::move(&playingNotes_[index + 1], &playingNotes_[playingNoteCount_], &playingNotes_[index]);
    --playingNoteCount_;
}

void SXSequencerEngineDSPKernel::process(uint32_t frameCount, uint32_t) {
    const int64_t n = frameCount;
    const int64_t len = samples(length_.load(std::memory_order_relaxed));
    const bool playing = playing_.load(std::memory_order_relaxed);
    if (playing && len > 0) {
        const int64_t pos = positionInSamples_.load(std::memory_order_relaxed);
        const bool loop = loopEnabled_.load(std::memory_order_relaxed);
        if (pos >= len && !loop) {
            playing_.store(false, std::memory_order_relaxed);
            return;
        }
        const SXSequencerPattern& pattern = *pattern_;
        const int64_t start = pos < 0 ? pos : pos % len;
        const int64_t windowEnd = start + 2 * n;
        const int64_t windowStart = (!wasPlaying_ && !pattern.events.empty()) ? start : start + n;
        lastPosition_ = windowStart;
        const bool wraps = windowEnd > len && loop;
        // The part of the window past the pattern's end, folded to its start: [wrapStart, wrapEnd). Events, note-offs
        // and note-ons all use it, so that what lies just after the loop point plays once a pass whatever the start.
        const int64_t wrapStart = std::max<int64_t>(0, windowStart - len), wrapEnd = windowEnd - len;
        // The offset in this cycle of a pattern position, if it falls in the window.
        const auto offsetOf = [&](int64_t e) -> std::optional<uint32_t> {
            if (windowStart <= e && e < windowEnd) return uint32_t(e - windowStart);
            if (wraps && wrapStart <= e && e < wrapEnd) return uint32_t(len - windowStart + e);
            return std::nullopt;
        };

        for (const MIDIEvent& event : pattern.events)
            if (const auto offset = offsetOf(samples(event.beat)))
                send(event.status, event.data1, event.data2, *offset);
        // Note-offs before note-ons: at a loop point a note as long as the pattern ends, then starts again.
        const int64_t windowLength = windowEnd - windowStart;
        for (std::size_t i = 0; i < playingNoteCount_;) {
            PlayingNote& playing = playingNotes_[i];
            if (playing.endsIn < windowLength) {
                stopNoteAt(i, uint32_t(playing.endsIn));
            } else {
                playing.endsIn -= windowLength;
                ++i;
            }
        }
        for (const MIDINote& note : pattern.notes) {
            const auto on = offsetOf(samples(note.noteOn.beat));
            if (!on) continue;
            if (!playNote(note, *on)) continue;
            // A note ending within the same window stops in it, after its start; else it would sound a whole pass.
            const int64_t end = int64_t(*on) + durationInSamples(note, len);
            if (end < windowLength)
                stopNoteAt(playingNoteCount_ - 1, uint32_t(end));
            else
                playingNotes_[playingNoteCount_ - 1].endsIn = end - windowLength;
        }
        lastFrames_ = n;
        positionInSamples_.store(pos + n, std::memory_order_relaxed);
        currentPosition_.store(foldedBeats(pos + n), std::memory_order_relaxed);
    }
    framesCounted_.fetch_add(uint64_t(n), std::memory_order_relaxed);
    wasPlaying_ = playing && len > 0;
}

void SXSequencerEngineDSPKernel::startRamp(AUParameterAddress address, float value, uint32_t duration) {
    if (address != startPointAddress) return;
    startPointRamper_.startRamp(std::clamp(value, 0.0f, 10.0f), duration);
}
