#pragma once

#include "ADSREnvelope.h"
#include "AHDSHREnvelope.h"
#include "FunctionTableOscillator.h"
#include "JunoFilter.h"
#include "LowPassFilter2.h"
#include "SampleBuffer.h"
#include "SamplePlayhead.h"

#include <cstdint>
#include <limits>

namespace SonorixCore {

// Plays one note: reads a sample buffer with linear interpolation and looping, shapes it with the amplitude
// envelope, moves its pitch with glide, pitch envelope and vibrato, and filters it. Per-chunk work
// (envelopes, glide, vibrato, filter coefficients) is in prepToGetSamples; getSamples does the per-frame work.
class SamplerVoice {
public:
    static constexpr int kChunkFrames = 16;

    SamplerVoice(AHDSHREnvelopeParameters* ampParameters, ADSREnvelopeParameters* filterParameters,
                 ADSREnvelopeParameters* pitchParameters, float* glideRate);
    SamplerVoice(const SamplerVoice&) = delete;
    SamplerVoice& operator=(const SamplerVoice&) = delete;

    void init(double sampleRate);

    void start(unsigned note, float sampleRate, float frequency, float volume, SampleBuffer* buffer, bool noGlide,
               bool fourPole);
    void restartNewNote(unsigned note, float sampleRate, float frequency, float volume, SampleBuffer* buffer,
                        bool legato, bool glideOn, bool fourPole);
    void restartNewNoteLegato(unsigned note, float sampleRate, float frequency, bool glideOn, bool fourPole);
    void restartSameNote(float volume, SampleBuffer* buffer);
    void release(bool loopThroughRelease);
    // Falls silent from where it is within a few milliseconds, then ends. A release asked meanwhile changes
    // nothing; a note started on the voice meanwhile damps from the level reached, as a restart does.
    void fadeOut();
    bool isFadingOut() const { return fadingOut; }
    void stop();
    bool isReleasing() const { return ampEnvelope.currentSegmentIndex() >= AHDSHREnvelope::kReleaseHold; }

    // True when the voice had already finished (amplitude envelope idle); the core then frees it.
    bool prepToGetSamples(int frameCount, float masterVolume, float pitchOffset, float cutoffMultiple,
                          float keyTracking, float cutoffEnvelopeStrength, float cutoffEnvelopeVelocityScaling,
                          float resonance, float pitchEnvelopeSemitonesScale, float vibratoDepth,
                          float vibratoFrequency, float vintageOn, float fourPoleOn, float userCutoff);
    // Whether the chunk prepared would add exact zeros (no gain, no filter history): getSamples then only moves
    // the playhead and the level.
    bool isInaudible(bool fourPole) const;
    // Adds the chunk into the outputs. True when the recording ran past its end point in this chunk.
    bool getSamples(int frameCount, float* left, float* right, bool fourPole);

    float samplingRate = 44100.0f;
    SamplePlayhead playhead;
    SampleBuffer* sampleBuffer = nullptr;
    LowPassFilter2 leftFilter, rightFilter;
    JunoFilter leftJunoFilter, rightJunoFilter;
    AHDSHREnvelope ampEnvelope;
    ADSREnvelope filterEnvelope;
    ADSREnvelope pitchEnvelope;
    FunctionTableOscillator vibratoLFO;
    bool restartVoiceLFO = false;
    float* glideSecPerOctave;
    int noteNumber = -1;
    float noteFrequency = 0.0f;
    float glideSemitones = 0.0f;
    float pitchEnvelopeSemitones = 0.0f;
    float vibratoSemitones = 0.0f;
    float noteVolume = 0.0f;
    float previousNoteVolume = 0.0f;
    SampleBuffer* nextSampleBuffer = nullptr;
    float gain = 0.0f;
    float envelopeGain = 0.0f;
    float envelopeTarget = 0.0f;
    float envelopeIncrement = 0.0f;
    int rampFramesLeft = 0;
    bool isFilterActive = false;
    bool hasStartedVibrato = false;
    bool fadingOut = false;

private:
    void applyGlide(float previousFrequency, float frequency);
    // A restart's envelopes: damped from where they are, or at once from their starts when nothing sounds.
    void restartEnvelopes();
    // The recording a restart named, from its start point (once the damping has ended).
    void takeNextRecording();
    void restartVibratoIfNeeded();
    void setFilterSampleRate(float rate, bool fourPole);
    void rampEnvelopeTo(float level, int frameCount);
    bool advanceFrames(int frameCount);
    template <bool Stereo, typename Filter>
    bool renderFrames(int frameCount, float* left, float* right, Filter* leftF, Filter* rightF);

    // Where `steps` equal steps take the playhead, when that can be told without making them (else NaN).
    double positionAfterEqualSteps(double index, double step, int steps);

    float pitchSemitonesApplied = 0.0f;   // semitones behind the current pitch multiplier
    // What one step adds to a position of the binade (sign and exponent bits) at the step (its bits), as last
    // worked out; NaN when the steps must be made one by one (as at first, for a NaN step's bits).
    struct {
        uint64_t step = ~uint64_t(0);
        uint64_t binade = 0;
        double added = std::numeric_limits<double>::quiet_NaN();
    } stepCache;
};

} // namespace SonorixCore
