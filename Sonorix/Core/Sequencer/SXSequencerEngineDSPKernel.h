#pragma once

#include "AUAudioUnit.h"
#include "ParameterRamper.h"
#include "SXDSPKernel.h"
#include "SXSequencerPatternExchange.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Plays a looped pattern of MIDI events and notes into a target unit from its own render cycle, with sample
// offsets: each cycle sends what falls in a window one cycle ahead of the play position (the first cycle after
// a start also sends its own cycle's events when the pattern has plain events), so the target receives them
// in the cycle where they fall. Time is counted in whole samples: a beat b is b / tempo × 60 × sampleRate.
//
// Threads. The control thread edits the pattern and sets the transport; the render thread plays. Single
// values (flags, length, target, tempo as reported) are atomics. The pattern reaches the render thread as a
// snapshot (SXSequencerPatternExchange); tempo changes, seeks and the stopping of playing notes are requests
// that the render thread takes at the top of its next cycle (applyRequests), so each is applied whole against
// the position it finds. While render resources are not allocated nothing renders and the control thread
// applies them itself. Playing notes live in a list of fixed capacity made once, when render resources are
// first allocated; a note-on that finds it full is not sent (nor, so, its note-off).
//
// Note ends. A note's end is counted from its start in the samples playback goes through, not looked for at a
// place in the pattern: a note of d beats with k whole pattern lengths in it ends k passes and the rest of d
// after its start, however many loop points lie between. So a note as long as the pattern (or a multiple of it)
// ends exactly at the loop point where it starts again, its note-off sent first; a longer note sounds on until
// its end comes round; and no note-off is lost however far away it lies. A note whose note-off beat lies before
// its note-on's ends where that beat falls in the next pass.
class SXSequencerEngineDSPKernel : public SXDSPKernel {
public:
    static constexpr std::size_t kPlayingNotesCapacity = 512;
    enum : AUParameterAddress { startPointAddress = 0 };

    SXSequencerEngineDSPKernel();
    ~SXSequencerEngineDSPKernel() override;

    // --- Control thread ---
    // Makes the list of playing notes, the first time only.
    void allocatePlayingNotes();
    void setBuffers(AudioBufferList* outBufferList) { outBufferListPtr = outBufferList; }

    void addMIDIEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat);
    void addMIDINote(uint8_t noteNumber, uint8_t velocity, double beat, double duration);
    void removeEvent(double beat);
    void removeNote(double beat);
    // Empties the pattern; notes playing keep playing.
    void clear();

    double tempo() const { return tempo_.load(std::memory_order_relaxed); }
    // Keeps the position in beats, folded into the pattern. Refuses a tempo that is not above 0.
    void setTempo(double bpm);
    double length() const { return length_.load(std::memory_order_relaxed); }
    // Below 0 counts as 0, which stops playback; a length that is not finite is refused.
    void setLength(double beats);
    void seekTo(double beat);
    void rewind() { seekTo(0); }
    // The note-offs of every playing note, oldest first, at offset 0.
    void stopPlayingNotes() { stopNotesRequested_.store(true, std::memory_order_release); }
    // The play position folded into the pattern, in beats, as the last cycle left it.
    double currentPosition() const { return currentPosition_.load(std::memory_order_relaxed); }

    void start() { playing_.store(true, std::memory_order_relaxed); }
    void stop() { playing_.store(false, std::memory_order_relaxed); }
    bool isPlaying() const { return playing_.load(std::memory_order_relaxed); }
    bool isSetUp() const { return resetted_.load(std::memory_order_relaxed); }
    void setSetUp() { resetted_.store(true, std::memory_order_relaxed); }
    bool seqEnabled() const { return seqEnabled_.load(std::memory_order_relaxed); }
    void setSeqEnabled(bool enabled) { seqEnabled_.store(enabled, std::memory_order_relaxed); }
    bool loopEnabled() const { return loopEnabled_.load(std::memory_order_relaxed); }
    void setLoopEnabled(bool enabled) { loopEnabled_.store(enabled, std::memory_order_relaxed); }
    int32_t maximumPlayCount() const { return maximumPlayCount_.load(std::memory_order_relaxed); }
    void setMaximumPlayCount(int32_t count) { maximumPlayCount_.store(count, std::memory_order_relaxed); }
    void setTarget(AudioUnit target) { targetAU_.store(target, std::memory_order_seq_cst); }
    AudioUnit target() const { return targetAU_.load(std::memory_order_relaxed); }
    uint64_t framesCounted() const { return framesCounted_.load(std::memory_order_relaxed); }
    int64_t positionInSamples() const { return positionInSamples_.load(std::memory_order_relaxed); }
    // Kept for callers; playback never calls it.
    std::function<void()> loopCallback;

    ParameterRamper& startPointRamper() { return startPointRamper_; }

    // --- Render thread (or the control thread while nothing renders) ---
    // The top of a cycle: the newest pattern, then tempo, seek and note-stopping requests.
    void applyRequests();
    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    void startRamp(AUParameterAddress address, float value, uint32_t duration) override;

private:
    void publishPattern();
    int32_t samples(double beats) const;
    double foldedBeats(int64_t position) const;
    void send(uint8_t status, uint8_t data1, uint8_t data2, uint32_t offset) const;
    // Samples from a note's start to its end (see "Note ends"), for a pattern of `len` samples.
    int64_t durationInSamples(const MIDINote& note, int64_t len) const;
    // Whether the note is now playing (a note of velocity 0 only sends its note-off).
    bool playNote(const MIDINote& note, uint32_t offset);
    void stopNoteAt(std::size_t index, uint32_t offset);

    // A note whose note-on was sent: its end's offset counted from the start of the next window.
    struct PlayingNote {
        MIDINote note;
        int64_t endsIn = 0;
    };

    AudioBufferList* outBufferListPtr = nullptr;

    // Control side.
    SXSequencerPattern editedPattern_;
    std::atomic<double> tempo_{120.0};  // as last set
    std::atomic<double> length_{4.0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> resetted_{false};
    std::atomic<bool> seqEnabled_{true};
    std::atomic<bool> loopEnabled_{true};
    std::atomic<int32_t> maximumPlayCount_{0};
    std::atomic<AudioUnit> targetAU_{nullptr};
    // Requests, NaN for none.
    std::atomic<double> requestedTempo_;
    std::atomic<double> requestedSeek_;
    std::atomic<bool> stopNotesRequested_{false};

    // Shared.
    SXSequencerPatternExchange patterns_;
    std::atomic<int64_t> positionInSamples_{0};
    std::atomic<double> currentPosition_{0};
    std::atomic<uint64_t> framesCounted_{0};

    // Render side.
    const SXSequencerPattern* pattern_ = nullptr;
    double renderTempo_ = 120.0;
    bool wasPlaying_ = false;
    int64_t lastPosition_ = 0;
    int64_t lastFrames_ = 0;  // of the last cycle that played
    std::unique_ptr<PlayingNote[]> playingNotes_;
    std::size_t playingNoteCount_ = 0;
    std::size_t playingNotesCapacity_ = 0;
    ParameterRamper startPointRamper_{1.0f};
};
