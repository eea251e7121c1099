#include "SamplerVoice.h"

#include "EqualSteps.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SonorixCore {

namespace {

// Glides shorter than a hundredth of a semitone are not worth hearing.
constexpr float kGlideThresholdSemitones = 0.01f;

// Frames per output frame: the recording's rate against the output rate, and the note's pitch against the
// recording's own.
inline double playbackIncrement(const SampleBuffer& buffer, float outputRate, float frequency) {
    return double((buffer.sampleRate / outputRate) * (frequency / buffer.noteFrequency));
}

// A frame outside the recording reads as silence.
inline double frameAt(const float* channel, int count, double frame) {
    return frame >= 0.0 && frame < double(count) ? double(channel[long(frame)]) : 0.0;
}

// Every voice's vibrato reads the same sine, which never changes once made.
const FunctionTable& vibratoTable() {
    static const FunctionTable table = [] {
        FunctionTable sine;
        sine.sinusoid(1.0f);
        return sine;
    }();
    return table;
}

} // namespace

SamplerVoice::SamplerVoice(AHDSHREnvelopeParameters* ampParameters, ADSREnvelopeParameters* filterParameters,
                           ADSREnvelopeParameters* pitchParameters, float* glideRate)
    : ampEnvelope(ampParameters), filterEnvelope(filterParameters), pitchEnvelope(pitchParameters),
      glideSecPerOctave(glideRate) {}

void SamplerVoice::init(double sampleRate) {
    samplingRate = float(sampleRate);
    leftFilter.init(sampleRate);
    rightFilter.init(sampleRate);
    leftJunoFilter.init(sampleRate);
    rightJunoFilter.init(sampleRate);
    ampEnvelope.init(AHDSHREnvelope::kGentleCurves);
    filterEnvelope.init(ADSREnvelope::kGentleCurves);
    pitchEnvelope.init(ADSREnvelope::kGentleCurves);
    vibratoLFO.table().shareContents(vibratoTable());
    vibratoLFO.init(sampleRate * 0.0625, 5.0f, 256);
    restartVoiceLFO = false;
    gain = envelopeGain = envelopeTarget = envelopeIncrement = 0.0f;
    rampFramesLeft = 0;
    fadingOut = false;
}

void SamplerVoice::applyGlide(float previousFrequency, float frequency) {
    if (*glideSecPerOctave != 0.0f && previousFrequency != 0.0f && previousFrequency != frequency) {
        glideSemitones = -12.0f * std::log2(frequency / previousFrequency);
        if (std::fabs(glideSemitones) < kGlideThresholdSemitones) glideSemitones = 0.0f;
    }
}

void SamplerVoice::restartVibratoIfNeeded() {
    if (restartVoiceLFO || !hasStartedVibrato) {
        vibratoLFO.resetPhase();
        hasStartedVibrato = true;
    }
}

void SamplerVoice::setFilterSampleRate(float rate, bool fourPole) {
    samplingRate = rate;
    if (fourPole) {
        leftJunoFilter.setSampleRate(rate);
        rightJunoFilter.setSampleRate(rate);
    } else {
        leftFilter.setSampleRate(rate);
        rightFilter.setSampleRate(rate);
    }
}

void SamplerVoice::start(unsigned note, float sampleRate, float frequency, float volume, SampleBuffer* buffer,
                         bool noGlide, bool fourPole) {
    playhead.index = buffer->startPoint;
    playhead.increment = playbackIncrement(*buffer, sampleRate, frequency);
    playhead.pitchMultiplier = 1.0;
    pitchSemitonesApplied = 0.0f;
    playhead.isLooping = buffer->isLooping;
    sampleBuffer = buffer;

    noteVolume = volume;
    ampEnvelope.start();
    fadingOut = false;
    envelopeGain = envelopeTarget = envelopeIncrement = 0.0f;
    rampFramesLeft = 0;

    setFilterSampleRate(sampleRate, fourPole);
    filterEnvelope.start();
    pitchEnvelope.start();

    vibratoSemitones = glideSemitones = pitchEnvelopeSemitones = 0.0f;
    if (!noGlide) applyGlide(noteFrequency, frequency);
    noteFrequency = frequency;
    noteNumber = int(note);
    restartVibratoIfNeeded();
}

void SamplerVoice::restartNewNote(unsigned note, float sampleRate, float frequency, float volume,
                                  SampleBuffer* buffer, bool legato, bool glideOn, bool fourPole) {
    setFilterSampleRate(sampleRate, fourPole);
    // The recording still playing keeps sounding, at the new pitch, while the level damps.
    if (sampleBuffer) playhead.increment = playbackIncrement(*sampleBuffer, samplingRate, frequency);
    glideSemitones = 0.0f;
    if (!legato || glideOn) applyGlide(noteFrequency, frequency);
    pitchEnvelopeSemitones = vibratoSemitones = 0.0f;
    noteFrequency = frequency;
    noteNumber = int(note);
    previousNoteVolume = noteVolume;
    nextSampleBuffer = buffer;
    fadingOut = false;
    noteVolume = volume;
    restartEnvelopes();
    restartVibratoIfNeeded();
}

void SamplerVoice::restartNewNoteLegato(unsigned note, float sampleRate, float frequency, bool glideOn,
                                        bool fourPole) {
    setFilterSampleRate(sampleRate, fourPole);
    if (sampleBuffer) playhead.increment = playbackIncrement(*sampleBuffer, samplingRate, frequency);
    glideSemitones = 0.0f;
    if (glideOn) applyGlide(noteFrequency, frequency);
    noteFrequency = frequency;
    noteNumber = int(note);
}

void SamplerVoice::restartSameNote(float volume, SampleBuffer* buffer) {
    previousNoteVolume = noteVolume;
    nextSampleBuffer = buffer;
    fadingOut = false;
    noteVolume = volume;
    restartEnvelopes();
    restartVibratoIfNeeded();
}

void SamplerVoice::restartEnvelopes() {
    // The damping keeps what sounds from stopping in a click. A voice at level 0, whose note was let go or
    // replaced before a frame of it was heard, has nothing to damp: the new note starts at once, every envelope
    // from its start, as on a free voice.
    if (ampEnvelope.level() == 0.0 && envelopeGain == 0.0f) {
        takeNextRecording();
        ampEnvelope.start();
        filterEnvelope.start();
        pitchEnvelope.start();
        envelopeTarget = envelopeIncrement = 0.0f;
        rampFramesLeft = 0;
        return;
    }
    ampEnvelope.restart();
    filterEnvelope.restart();
    pitchEnvelope.restart();
}

void SamplerVoice::takeNextRecording() {
    if (!nextSampleBuffer) return;
    sampleBuffer = nextSampleBuffer;
    playhead.increment = playbackIncrement(*sampleBuffer, samplingRate, noteFrequency);
    playhead.index = sampleBuffer->startPoint;
    playhead.isLooping = sampleBuffer->isLooping;
}

void SamplerVoice::release(bool loopThroughRelease) {
    if (fadingOut) return;
    if (!loopThroughRelease) playhead.isLooping = false;
    ampEnvelope.release();
    filterEnvelope.release();
    pitchEnvelope.release();
}

void SamplerVoice::fadeOut() {
    if (noteNumber < 0 || fadingOut) return;
    // The recording heard now fades at the volume it is heard at (an interrupted note's while it damps).
    if (ampEnvelope.currentSegmentIndex() != AHDSHREnvelope::kDamping) previousNoteVolume = noteVolume;
    nextSampleBuffer = nullptr;
    ampEnvelope.fadeOut();
    fadingOut = true;
}

void SamplerVoice::stop() {
    noteNumber = -1;
    fadingOut = false;
    ampEnvelope.reset();
    envelopeGain = envelopeTarget = envelopeIncrement = 0.0f;
    rampFramesLeft = 0;
    filterEnvelope.reset();
    pitchEnvelope.reset();
}

// Both filters of a pair get the same settings; when they would compute alike, the right one takes the left
// one's result instead of computing it again.
template <typename Filter>
inline void setFilterPairParameters(Filter& left, Filter& right, double cutoff, double resonance) {
    if (right.computesLike(left)) {
        const Filter before = right;
        left.setParameters(cutoff, resonance);
        right = left;
        right.x1 = before.x1, right.x2 = before.x2, right.y1 = before.y1, right.y2 = before.y2;
        if constexpr (std::is_same_v<Filter, JunoFilter>)
            right.u1 = before.u1, right.u2 = before.u2, right.w1 = before.w1, right.w2 = before.w2;
    } else {
        left.setParameters(cutoff, resonance);
        right.setParameters(cutoff, resonance);
    }
}

inline void SamplerVoice::rampEnvelopeTo(float level, int frameCount) {
    envelopeTarget = level;
    rampFramesLeft = frameCount;
    if (frameCount < 1) {
        envelopeIncrement = 0.0f;
        envelopeGain = level;
    } else if (frameCount == kChunkFrames) {
        // A division by 16 and a product with 1/16 round the same real number to the same float; the product
        // does not wait as long.
        envelopeIncrement = (level - envelopeGain) * (1.0f / float(kChunkFrames));
    } else {
        envelopeIncrement = (level - envelopeGain) / float(frameCount);
    }
}

bool SamplerVoice::prepToGetSamples(int n, float masterVolume, float pitchOffset, float cutoffMultiple,
                                    float keyTracking, float cutoffEnvelopeStrength,
                                    float cutoffEnvelopeVelocityScaling, float resonance,
                                    float pitchEnvelopeSemitonesScale, float vibratoDepth, float vibratoFrequency,
                                    float vintageOn, float fourPoleOn, float userCutoff) {
    if (ampEnvelope.isIdle()) return true;

    // Amplitude: the interrupted note's volume carries the damping, the new note's the rest.
    const bool wasDamping = ampEnvelope.currentSegmentIndex() == AHDSHREnvelope::kDamping;
    gain = (wasDamping ? previousNoteVolume : noteVolume) * masterVolume;
    rampEnvelopeTo(ampEnvelope.step(), n);
    if (wasDamping && ampEnvelope.currentSegmentIndex() != AHDSHREnvelope::kDamping && fadingOut) {
        // Faded out: this chunk ends at silence, and the voice with it.
        ampEnvelope.reset();
    } else if (wasDamping && ampEnvelope.currentSegmentIndex() != AHDSHREnvelope::kDamping) {
        // The old recording has faded out: the new one starts from its start point with the attack.
        gain = noteVolume * masterVolume;
        rampEnvelopeTo(ampEnvelope.step(), n);
        takeNextRecording();
    }

    // Glide moves toward the note at 12 / glide rate semitones per second.
    const float glideRate = *glideSecPerOctave;
    if (glideRate != 0.0f && glideSemitones != 0.0f) {
        const float amount = (float(n) / samplingRate) * 12.0f / glideRate;
        if (glideSemitones < 0.0f) glideSemitones = std::min(glideSemitones + amount, 0.0f);
        else glideSemitones = std::max(glideSemitones - amount, 0.0f);
    }

    pitchEnvelopeSemitones = pitchEnvelope.step() * pitchEnvelopeSemitonesScale;
    vibratoLFO.setFrequency(vibratoFrequency);
    if (vibratoDepth != 0.0f) {
        vibratoSemitones = float(vibratoLFO.getSample() * vibratoDepth);
    } else {
        vibratoLFO.advance();   // no depth: the table's value would be scaled to 0
        vibratoSemitones = 0.0f;
    }

    const float semitones = glideSemitones + pitchOffset + pitchEnvelopeSemitones + vibratoSemitones;
    if (semitones != pitchSemitonesApplied) {
        pitchSemitonesApplied = semitones;
        playhead.pitchMultiplier = std::exp2(double(semitones) / 12.0);
    }

    const bool vintage = vintageOn != 0.0f;
    if (!vintage && cutoffMultiple < 0.0f) {
        isFilterActive = false;   // the filter envelope rests while the filter is off
        return false;
    }
    const float sounding = noteFrequency * float(playhead.pitchMultiplier);
    const float velocityFactor = 1.0f - cutoffEnvelopeVelocityScaling + cutoffEnvelopeVelocityScaling * noteVolume;
    float cutoff;
    if (vintage) {
        isFilterActive = cutoffMultiple >= 0.0f;
        const float envelope = filterEnvelope.step();
        const float range = 22050.0f - userCutoff;
        cutoff = userCutoff + range * velocityFactor * cutoffEnvelopeStrength * envelope;
        if (sounding > 130.81f) {
            const float ratio = sounding / 130.81f;
            const float exponent = std::max(1.0f / (12.0f - std::log2(ratio)), 0.0416666679084301f);
            cutoff += (std::pow(ratio, exponent) - 1.0f) * keyTracking * range / 3.33f;
        }
        cutoff = std::min(cutoff, 22050.0f);
    } else {
        isFilterActive = true;
        const float base = 261.626f + keyTracking * (sounding - 261.626f);
        const float envelope = filterEnvelope.step();
        cutoff = base * (1.0f + cutoffMultiple + velocityFactor * cutoffEnvelopeStrength * envelope);
    }
    if (fourPoleOn != 0.0f) setFilterPairParameters(leftJunoFilter, rightJunoFilter, cutoff, resonance);
    else setFilterPairParameters(leftFilter, rightFilter, cutoff, resonance);
    return false;
}

namespace {

// Interpolated frames of one channel at the given positions, each ((1 - f) s[i] + f s[i + 1]) × g in double and
// rounded to float, where g is the chunk gain times the ramped level of that frame. Every position must have
// frames i and i + 1 inside the recording. Two frames at a time in SSE2 lanes: the same operations in the same
// order as one at a time, so the same values.
inline void interpolateFrames(const float* s, const double* positions, const float* levels, float chunkGain,
                              int count, float* out) {
    int k = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    const __m128 gain = _mm_set1_ps(chunkGain);
    for (; k + 1 < count; k += 2) {
        const __m128d x = _mm_loadu_pd(positions + k);
        const __m128i i = _mm_cvttpd_epi32(x);
        const __m128d f = _mm_sub_pd(x, _mm_cvtepi32_pd(i));
        const int i0 = _mm_cvtsi128_si32(i);
        const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1));
        // Frames i and i + 1 of both positions, one 8-byte load each: (s[i0], s[i1], s[i0 + 1], s[i1 + 1]).
        const __m128 pairs = _mm_unpacklo_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i0))),
                                             _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i1))));
        const __m128d a = _mm_cvtps_pd(pairs);
        const __m128d b = _mm_cvtps_pd(_mm_movehl_ps(pairs, pairs));
        const __m128d value = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(one, f), a), _mm_mul_pd(f, b));
        const __m128 level = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels + k)));
        const __m128d g = _mm_cvtps_pd(_mm_mul_ps(gain, level));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_castps_si128(_mm_cvtpd_ps(_mm_mul_pd(value, g))));
    }
#endif
    for (; k < count; ++k) {
        const double x = positions[k];
        const int i = int(x);
        const double f = x - double(i);
        const double g = double(chunkGain * levels[k]);
        out[k] = float(((1.0 - f) * double(s[i]) + f * double(s[i + 1])) * g);
    }
}

// The same for positions that may reach past the recording's frames (which read as silence).
inline void interpolateFramesCarefully(const float* s, int sampleCount, const double* positions,
                                       const float* levels, float chunkGain, int count, float* out) {
    for (int k = 0; k < count; ++k) {
        const double g = double(chunkGain * levels[k]);
        if (!s) {
            out[k] = float(0.0 * g);
            continue;
        }
        const double i = std::trunc(positions[k]);
        const double f = positions[k] - i;
        out[k] = float(((1.0 - f) * frameAt(s, sampleCount, i) + f * frameAt(s, sampleCount, i + 1.0)) * g);
    }
}

// Adds a chunk into an output.
inline void addInto(float* output, const float* values, int count) {
    int k = 0;
#if defined(__SSE2__)
    for (; k + 3 < count; k += 4)
        _mm_storeu_ps(output + k, _mm_add_ps(_mm_loadu_ps(output + k), _mm_loadu_ps(values + k)));
#endif
    for (; k < count; ++k) output[k] += values[k];
}

} // namespace

// A chunk in three passes: the playhead's positions and the envelope's levels frame by frame (the only serial
// part: the position adds up, loops back and meets the end), then the interpolated values, then the filter and
// the add into the outputs.
template <bool Stereo, typename Filter>
bool SamplerVoice::renderFrames(int n, float* left, float* right, Filter* leftF, Filter* rightF) {
    const SampleBuffer& buffer = *sampleBuffer;
    const int count = buffer.sampleCount;
    const float* s0 = buffer.samples.get();
    const float* s1 = Stereo ? s0 + count : s0;
    const double endPoint = buffer.endPoint;
    const double wrapAbove = buffer.isLooping && playhead.isLooping ? double(buffer.loopEndPoint)
                                                                     : std::numeric_limits<double>::infinity();
    const double loopEnd = buffer.loopEndPoint;
    const double loopStart = buffer.loopStartPoint;
    const double lastPairStart = double(count) - 1.0;   // below it, frames i and i + 1 both exist
    const double step = playhead.increment * playhead.pitchMultiplier;

    double positions[kChunkFrames];
    float levels[kChunkFrames];
    double index = playhead.index;
    float level = envelopeGain;
    int rampLeft = rampFramesLeft;
    // Moving forward from a non-negative position, and looping back to a non-negative one, every position stays
    // at or above 0; then only the highest one decides whether every frame pair lies inside the recording.
    const bool forward = step >= 0.0 && index >= 0.0 && (loopStart >= 0.0 || wrapAbove == HUGE_VAL);
    double highest = -HUGE_VAL;
    bool ended = false;
    int produced = 0;
    for (; produced < n; ++produced) {
        if (rampLeft >= 1) {
            level += envelopeIncrement;
            --rampLeft;
        }
        levels[produced] = level;
        if (!(index <= endPoint)) {   // past the end point (or no position at all)
            ended = true;
            break;
        }
        highest = std::max(highest, index);
        positions[produced] = index;
        index += step;
        if (index > wrapAbove) index = index - loopEnd + loopStart;
    }
    const bool careful = !(s0 && forward && highest < lastPairStart);
    playhead.index = index;
    envelopeGain = level;
    rampFramesLeft = rampLeft;

    float outL[kChunkFrames], outR[kChunkFrames];
    if (!careful) {
        interpolateFrames(s0, positions, levels, gain, produced, outL);
        if (Stereo) interpolateFrames(s1, positions, levels, gain, produced, outR);
    } else {
        interpolateFramesCarefully(s0, count, positions, levels, gain, produced, outL);
        if (Stereo) interpolateFramesCarefully(s1, count, positions, levels, gain, produced, outR);
    }
    const float* valuesR = Stereo ? outR : outL;
    if constexpr (!std::is_same_v<Filter, void>) {
        if (!Stereo && rightF->hasSameStateAs(*leftF)) {
            // A mono recording through two filters in the same state: one computes for both.
            for (int k = 0; k < produced; ++k) outL[k] = leftF->process(outL[k]);
            *rightF = *leftF;
            valuesR = outL;
        } else {
            for (int k = 0; k < produced; ++k) {
                outR[k] = rightF->process(valuesR[k]);
                outL[k] = leftF->process(outL[k]);
            }
            valuesR = outR;
        }
    }
    addInto(left, outL, produced);
    addInto(right, valuesR, produced);
    return ended;
}

// With a chunk gain of 0 every interpolated value is a zero, and a filter without history turns zeros into
// zeros: adding them changes no output sample, so the voice of a sampler that cannot be heard (its master
// volume at 0) only keeps its place, ready to sound exactly as it would the moment it is heard.
bool SamplerVoice::isInaudible(bool fourPole) const {
    if (gain != 0.0f) return false;
    if (!isFilterActive) return true;
    return fourPole ? leftJunoFilter.isAtRest() && rightJunoFilter.isAtRest()
                    : leftFilter.isAtRest() && rightFilter.isAtRest();
}


// Inlined: advanceFrames calls it once a chunk for every unheard voice.
[[gnu::always_inline]] inline double SamplerVoice::positionAfterEqualSteps(double index, double step,
                                                                           int steps) {
    constexpr uint64_t kSignAndExponent = uint64_t(0xfff) << 52;
    const uint64_t binade = std::bit_cast<uint64_t>(index) & kSignAndExponent;
    if (binade != stepCache.binade || std::bit_cast<uint64_t>(step) != stepCache.step) {
        stepCache = {std::bit_cast<uint64_t>(step), binade, equalStepAdded(binade, step)};
    }
    // Rounding only ever moves a sum toward the exact one: were the exact one at or past the binade's top, so
    // is this. (A NaN index or step leaves the binade unknown: the added amount is NaN, and so is the result.)
    const double top = std::bit_cast<double>(binade + (uint64_t(1) << 52));
    const double last = index + double(steps) * stepCache.added;
    return last < top ? last : std::numeric_limits<double>::quiet_NaN();
}

// The serial part of renderFrames alone, with the same result: the level's ramp, the position's steps, its
// loop and its end. Where a step of the level or of the position is known to come out the same each frame of
// the chunk, the chunk's worth of them is taken at once.
bool SamplerVoice::advanceFrames(int n) {
    const SampleBuffer& buffer = *sampleBuffer;
    const double endPoint = buffer.endPoint;
    const double wrapAbove = buffer.isLooping && playhead.isLooping ? double(buffer.loopEndPoint)
                                                                     : std::numeric_limits<double>::infinity();
    const double loopEnd = buffer.loopEndPoint;
    const double loopStart = buffer.loopStartPoint;
    const double step = playhead.increment * playhead.pitchMultiplier;
    double index = playhead.index;
    float level = envelopeGain;
    int rampLeft = rampFramesLeft;
    // A level that one more increment leaves bit for bit as it is (a ramp to where it stands) stays so for
    // every further one, and a ramp whose increments all add the same multiple of a spacing ends where their
    // product takes it; a position whose n steps land at or below both the loop's end and the end point meets
    // neither on the way, moving forward.
    std::optional<float> levelAfter = level;
    if (rampLeft >= 1 && std::bit_cast<uint32_t>(level + envelopeIncrement) != std::bit_cast<uint32_t>(level))
        levelAfter = levelAfterEqualSteps(level, envelopeIncrement, std::min(rampLeft, n));
    if (levelAfter) {
        const double last = positionAfterEqualSteps(index, step, n);
        if (last <= wrapAbove && last <= endPoint) {
            playhead.index = last;
            envelopeGain = *levelAfter;
            if (rampLeft >= 1) rampFramesLeft = std::max(rampLeft - n, 0);
            return false;
        }
    }
    bool ended = false;
    for (int k = 0; k < n; ++k) {
        if (rampLeft >= 1) {
            level += envelopeIncrement;
            --rampLeft;
        }
        if (!(index <= endPoint)) {
            ended = true;
            break;
        }
        index += step;
        if (index > wrapAbove) index = index - loopEnd + loopStart;
    }
    playhead.index = index;
    envelopeGain = level;
    rampFramesLeft = rampLeft;
    return ended;
}

bool SamplerVoice::getSamples(int n, float* left, float* right, bool fourPole) {
    if (n < 1) return false;
    if (!sampleBuffer) return true;
    // Chunks are 16 frames; a longer call is worked through 16 frames at a time.
    for (; n > kChunkFrames; n -= kChunkFrames, left += kChunkFrames, right += kChunkFrames)
        if (getSamples(kChunkFrames, left, right, fourPole)) return true;
    if (isInaudible(fourPole)) return advanceFrames(n);
    const bool stereo = sampleBuffer->channelCount >= 2;
    if (!isFilterActive) {
        return stereo ? renderFrames<true, void>(n, left, right, nullptr, nullptr)
                      : renderFrames<false, void>(n, left, right, nullptr, nullptr);
    }
    if (fourPole) {
        return stereo ? renderFrames<true>(n, left, right, &leftJunoFilter, &rightJunoFilter)
                      : renderFrames<false>(n, left, right, &leftJunoFilter, &rightJunoFilter);
    }
    return stereo ? renderFrames<true>(n, left, right, &leftFilter, &rightFilter)
                  : renderFrames<false>(n, left, right, &leftFilter, &rightFilter);
}

} // namespace SonorixCore
