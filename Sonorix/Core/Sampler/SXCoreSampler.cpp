#include "SXCoreSampler.h"

#include "AUArrivalCount.h"
#include "SustainPedalLogic.h"
#include "WavPackSampleDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace SonorixCore;

namespace {

// Envelopes, glide and vibrato step once per 16 frames.
constexpr double kChunkRateFactor = 0.0625;
constexpr float kReturnVelocity = 100.0f;

// Frequency of a note on the fixed 440 Hz scale that key maps compare against.
inline float concertFrequency(int noteNumber) {
    return 440.0f * std::pow(2.0f, float(noteNumber - 69) / 12.0f);
}

} // namespace

// The voices side by side in one block, so that the render side finds a voice at a fixed offset from the first
// instead of through pointers of their own: with many samplers in a cycle, each such load is a cache miss when
// the cycle first reaches a sampler.
class SXCoreSampler::VoiceBlock {
public:
    VoiceBlock(AHDSHREnvelopeParameters* amp, ADSREnvelopeParameters* filter, ADSREnvelopeParameters* pitch,
               float* glideRate)
        : first(std::allocator<VoiceSlot>().allocate(kMaxPolyphony)) {
        int made = 0;
        try {
            for (; made < kMaxPolyphony; ++made) std::construct_at(first + made, amp, filter, pitch, glideRate);
        } catch (...) {
            release(made);
            throw;
        }
    }
    ~VoiceBlock() { release(kMaxPolyphony); }
    VoiceBlock(const VoiceBlock&) = delete;
    VoiceBlock& operator=(const VoiceBlock&) = delete;

    VoiceSlot* slots() const { return first; }
    SamplerVoice& operator[](std::size_t index) const { return first[index].voice; }

    // Walks the voices themselves.
    class Iterator {
    public:
        explicit Iterator(VoiceSlot* slot) : slot(slot) {}
        SamplerVoice& operator*() const { return slot->voice; }
        Iterator& operator++() {
            ++slot;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return slot != other.slot; }

    private:
        VoiceSlot* slot;
    };
    Iterator begin() const { return Iterator(first); }
    Iterator end() const { return Iterator(first + kMaxPolyphony); }

private:
    void release(int made) {
        std::destroy(first, first + made);
        std::allocator<VoiceSlot>().deallocate(first, kMaxPolyphony);
    }

    VoiceSlot* first;
};

struct SXCoreSampler::InternalData {
    InternalData(float* glideRate)
        : voices(&ampEnvelopeParameters, &filterEnvelopeParameters, &pitchEnvelopeParameters, glideRate) {
        for (int n = 0; n < kMIDINoteNumbers; ++n) noteFrequencies[n] = concertFrequency(n);
    }

    std::vector<std::unique_ptr<RangedSampleBuffer>> sampleBufferList;
    std::array<std::vector<RangedSampleBuffer*>, kMIDINoteNumbers> keyMap;
    AHDSHREnvelopeParameters ampEnvelopeParameters;
    ADSREnvelopeParameters filterEnvelopeParameters;
    ADSREnvelopeParameters pitchEnvelopeParameters;
    VoiceBlock voices;
    SustainPedalLogic pedalLogic;
    std::array<float, kMIDINoteNumbers> noteFrequencies{};
};

class SXCoreSampler::SampleDataChangeScope {
public:
    explicit SampleDataChangeScope(SXCoreSampler& core) : core(core) { core.beginSampleDataChange(); }
    ~SampleDataChangeScope() { core.endSampleDataChange(); }

private:
    SXCoreSampler& core;
};

SXCoreSampler::RenderSideEntry SXCoreSampler::enterRenderSide() {
    const AURenderCycleHold* hold = renderCycleHold.load(std::memory_order_acquire);
    if (hold && hold->renderedByThisThread()) {
        // The cycle's fence comes between its count turning odd and this load, as a change's fence between its
        // own count and its look at the cycle: either this sees the change, or the change waits for the cycle.
        // (Acquire: once a change has ended, this sees what it did.)
        return sampleDataChanges.load(std::memory_order_acquire) == 0 ? RenderSideEntry::held
                                                                      : RenderSideEntry::refused;
    }
    renderSideCalls.fetch_add(1);
    if (sampleDataChanges.load() == 0) return RenderSideEntry::counted;
    renderSideCalls.fetch_sub(1);
    return RenderSideEntry::refused;
}

void SXCoreSampler::leaveRenderSide() { renderSideCalls.fetch_sub(1); }

void SXCoreSampler::beginSampleDataChange() {
    sampleDataChanges.fetch_add(1);
    // Against the fence of a cycle of the render cycle hold (see enterRenderSide).
    AURenderCycleHold::fence();
    while (renderSideCalls.load() != 0) std::this_thread::yield();
    // The lock keeps the hold from changing while it is waited out. One set before this looks had the old one's
    // cycle waited out by its setter; one set after it is found only by cycles that also find this change's count.
    const std::lock_guard holdKept(renderCycleHoldChange);
    if (const AURenderCycleHold* hold = renderCycleHold.load(std::memory_order_relaxed)) hold->waitOut();
}

void SXCoreSampler::endSampleDataChange() {
    sampleDataChanges.fetch_sub(1);
    AUArrivalCount::noteArrival();  // new recordings and key map: a resting graph asks the sampler again
}

void SXCoreSampler::setRenderCycleHold(const AURenderCycleHold* hold) {
    const std::lock_guard change(renderCycleHoldChange);
    const AURenderCycleHold* old = renderCycleHold.load(std::memory_order_relaxed);
    if (old == hold) return;
    // Release: a render-side call that finds the new hold also finds the count of a change that looked before.
    renderCycleHold.store(hold, std::memory_order_release);
    // Either a cycle of the old hold that starts now finds it replaced (and its render-side calls count
    // themselves), or this sees the cycle running and waits for its end.
    AURenderCycleHold::fence();
    if (old) old->waitOut();
}

SXCoreSampler::SXCoreSampler() : data(std::make_unique<InternalData>(&glideRateValue)) {
    voiceList = data->voices.slots();
}

SXCoreSampler::~SXCoreSampler() { unloadAllSamples(); }

int SXCoreSampler::init(double sampleRate) {
    currentSampleRate = float(sampleRate);
    const float stepRate = float(sampleRate * kChunkRateFactor);
    data->ampEnvelopeParameters.updateSampleRate(stepRate);
    data->filterEnvelopeParameters.updateSampleRate(stepRate);
    data->pitchEnvelopeParameters.updateSampleRate(stepRate);
    vibratoLFO.table().sinusoid(1.0f);
    vibratoLFO.init(sampleRate * kChunkRateFactor, 5.0f, 256);
    // Silenced whole: a voice left holding its note, no longer rendered, would take that note's next play.
    for (auto& voice : data->voices) {
        voice.init(sampleRate);
        voice.stop();
    }
    setActiveVoices(0);
    voicesRestartVoiceLFO = false;
    return 0;
}

// MARK: sample data

void SXCoreSampler::loadSampleData(SXSampleDataDescriptor& sdd) {
    SampleDataChangeScope change(*this);
    loadSampleDataUnguarded(sdd);
}

void SXCoreSampler::loadSampleDataUnguarded(SXSampleDataDescriptor& sdd) {
    const int channels = sdd.channelCount;
    const int frames = sdd.sampleCount;
    if (channels < 0 || frames < 0 || (channels > 0 && frames > 0 && !sdd.data)) {
        std::fprintf(stderr, "SXCoreSampler: refusing sample data of %d channels and %d frames\n", channels, frames);
        return;
    }
    auto buffer = std::make_unique<RangedSampleBuffer>();
    const SXSampleDescriptor& sd = sdd.sampleDescriptor;
    buffer->minimumNoteNumber = sd.minimumNoteNumber;
    buffer->maximumNoteNumber = sd.maximumNoteNumber;
    buffer->minimumVelocity = sd.minimumVelocity;
    buffer->maximumVelocity = sd.maximumVelocity;
    const bool shares = sdd.sharedData && !sdd.isInterleaved && sdd.sharedData.get() == sdd.data;
    if (!buffer->init(sdd.sampleRate, channels, frames, shares ? sdd.sharedData : nullptr)) {
        std::fprintf(stderr, "SXCoreSampler: no memory for sample data of %d channels and %d frames\n", channels,
                     frames);
        return;
    }

    float* samples = buffer->samples.get();
    const std::size_t valueCount = std::size_t(channels) * std::size_t(frames);
    if (shares) {
        // Already in place.
    } else if (!sdd.isInterleaved) {
        if (valueCount > 0) std::memcpy(samples, sdd.data, valueCount * sizeof(float));
    } else if (channels > 0) {
        // Frames of interleaved data hold one value per channel; store them one channel after the other.
        const float* source = sdd.data;
        for (int i = 0; i < frames; ++i, source += channels)
            for (int c = 0; c < channels; ++c) samples[std::size_t(c) * std::size_t(frames) + i] = source[c];
    }

    buffer->noteNumber = sd.noteNumber;
    buffer->noteFrequency = sd.noteFrequency;
    if (sdd.sampleDescriptor.loopEndPoint == 0.0f) sdd.sampleDescriptor.loopEndPoint = float(frames - 1);
    if (sd.startPoint > 0.0f) buffer->startPoint = sd.startPoint;
    if (sd.endPoint > 0.0f) buffer->endPoint = sd.endPoint;
    buffer->isLooping = sd.isLooping;
    if (buffer->isLooping) {
        // Loop points up to 1 are fractions of the (effective) end point, larger ones are frames.
        float loopStart = sd.loopStartPoint > 1.0f ? sd.loopStartPoint : sd.loopStartPoint * buffer->endPoint;
        float loopEnd = sd.loopEndPoint > 1.0f ? sd.loopEndPoint : sd.loopEndPoint * buffer->endPoint;
        if (loopStart < buffer->startPoint) loopStart = buffer->startPoint;
        if (loopEnd > buffer->endPoint) loopEnd = buffer->endPoint;
        buffer->loopStartPoint = loopStart;
        buffer->loopEndPoint = loopEnd;
    }
    data->sampleBufferList.push_back(std::move(buffer));
}

void SXCoreSampler::unloadAllSamples() {
    SampleDataChangeScope change(*this);
    keyMapValid = false;
    // No voice may go on reading a recording that is about to be freed.
    for (auto& voice : data->voices) {
        voice.stop();
        voice.sampleBuffer = voice.nextSampleBuffer = nullptr;
    }
    setActiveVoices(0);
    data->sampleBufferList.clear();
    for (auto& list : data->keyMap) list.clear();
}

void SXCoreSampler::setNoteFrequency(int noteNumber, float noteFrequency) {
    if (noteNumber < 0 || noteNumber >= kMIDINoteNumbers) return;
    // The table is read by note-offs on the render side and by the key maps built after it.
    SampleDataChangeScope change(*this);
    data->noteFrequencies[noteNumber] = noteFrequency;
}

float SXCoreSampler::noteFrequencyTableValue(int noteNumber) const {
    return noteNumber >= 0 && noteNumber < kMIDINoteNumbers ? data->noteFrequencies[noteNumber] : 0.0f;
}

void SXCoreSampler::buildSimpleKeyMap() {
    SampleDataChangeScope change(*this);
    keyMapValid = false;
    for (auto& list : data->keyMap) list.clear();
    for (int n = 0; n < kMIDINoteNumbers && !data->sampleBufferList.empty(); ++n) {
        const float frequency = data->noteFrequencies[n];
        float nearest = 1000000.0f;
        for (const auto& buffer : data->sampleBufferList)
            nearest = std::min(nearest, std::fabs(concertFrequency(buffer->noteNumber) - frequency));
        for (const auto& buffer : data->sampleBufferList)
            if (std::fabs(concertFrequency(buffer->noteNumber) - frequency) == nearest)
                data->keyMap[n].push_back(buffer.get());
    }
    keyMapValid = true;
}

void SXCoreSampler::buildKeyMap() {
    SampleDataChangeScope change(*this);
    keyMapValid = false;
    for (auto& list : data->keyMap) list.clear();
    for (int n = 0; n < kMIDINoteNumbers && !data->sampleBufferList.empty(); ++n) {
        const float frequency = data->noteFrequencies[n];
        for (const auto& buffer : data->sampleBufferList)
            if (concertFrequency(buffer->minimumNoteNumber) <= frequency &&
                frequency <= concertFrequency(buffer->maximumNoteNumber))
                data->keyMap[n].push_back(buffer.get());
    }
    keyMapValid = true;
}

RangedSampleBuffer* SXCoreSampler::lookupSample(unsigned noteNumber, unsigned velocity) {
    if (noteNumber >= unsigned(kMIDINoteNumbers)) return nullptr;
    const auto& list = data->keyMap[noteNumber];
    if (list.size() == 1) return list.front();
    const int v = int(velocity);
    for (RangedSampleBuffer* buffer : list)
        if (buffer->minimumVelocity < 0 || buffer->maximumVelocity < 0 ||
            (buffer->minimumVelocity <= v && v <= buffer->maximumVelocity))
            return buffer;
    return nullptr;
}

int SXCoreSampler::loadedSampleCount() const { return int(data->sampleBufferList.size()); }

const SamplerVoice& SXCoreSampler::voice(int index) const { return data->voices[std::size_t(index)]; }

// MARK: notes

void SXCoreSampler::playNote(unsigned noteNumber, unsigned velocity, double pitchAdjustmentSemitones) {
    if (noteNumber >= unsigned(kMIDINoteNumbers)) return;
    RenderSideScope scope(*this);
    if (!scope) return;
    const bool anotherKeyIsDown = data->pedalLogic.isAnyKeyDown();
    data->pedalLogic.keyDownAction(noteNumber);
    play(noteNumber, velocity, anotherKeyIsDown, pitchAdjustmentSemitones);
}

void SXCoreSampler::stopNote(unsigned noteNumber, bool immediate) {
    if (noteNumber >= unsigned(kMIDINoteNumbers)) return;
    RenderSideScope scope(*this);
    if (!scope) return;
    if (immediate) stop(noteNumber, true);
    else if (data->pedalLogic.keyUpAction(noteNumber)) stop(noteNumber, false);
}

void SXCoreSampler::sustainPedal(bool down) {
    RenderSideScope scope(*this);
    if (!scope) return;
    if (down) {
        data->pedalLogic.pedalDown();
        return;
    }
    for (unsigned note = 0; note < unsigned(kMIDINoteNumbers); ++note)
        if (data->pedalLogic.isNoteSustaining(note)) stop(note, false);
    data->pedalLogic.pedalUp();
}

void SXCoreSampler::endAllNotes(bool immediate) {
    RenderSideScope scope(*this);
    if (!scope) return;
    data->pedalLogic.reset();
    for (auto& voice : data->voices) {
        if (voice.noteNumber < 0) continue;
        if (immediate) voice.stop();
        else if (!voice.isReleasing()) voice.release(loopThroughReleaseEnabled);  // a release begun runs its course
    }
}

void SXCoreSampler::allSoundOff() {
    RenderSideScope scope(*this);
    if (!scope) return;
    data->pedalLogic.reset();
    for (auto& voice : data->voices) voice.fadeOut();
}

void SXCoreSampler::play(unsigned noteNumber, unsigned velocity, bool anotherKeyIsDown, double adjustment) {
    if (stoppingAllVoices || !keyMapValid || data->sampleBufferList.empty()) return;

    const float tuned = float(keyATuningValue) * std::pow(2.0f, float(int(noteNumber) - 69) / 12.0f);
    const float frequency = float(double(tuned) * std::pow(2.0, adjustment / 12.0));
    const float volume = float(velocity) / 127.0f;
    const unsigned lookupBy = lookupVelocity(velocity);

    if (monophonic) {
        SamplerVoice& voice = data->voices[0];
        markActive(0);  // a voice that did not start is dropped at the next render
        const bool isFree = voice.noteNumber < 0;
        if (legato && anotherKeyIsDown) {
            if (isFree) {
                RangedSampleBuffer* buffer = lookupSample(noteNumber, lookupBy);
                if (buffer) voice.start(noteNumber, currentSampleRate, frequency, volume, buffer, true, fourPoleFilter);
            } else if (oscMode) {
                RangedSampleBuffer* buffer = lookupSample(noteNumber, oscWidthValue);
                if (buffer)
                    voice.restartNewNote(noteNumber, currentSampleRate, frequency, volume, buffer, true, glideOn,
                                         fourPoleFilter);
            } else {
                voice.restartNewNoteLegato(noteNumber, currentSampleRate, frequency, glideOn, fourPoleFilter);
            }
            return;
        }
        RangedSampleBuffer* buffer = lookupSample(noteNumber, lookupBy);
        if (!buffer) return;
        if (isFree) voice.start(noteNumber, currentSampleRate, frequency, volume, buffer, legato, fourPoleFilter);
        else
            voice.restartNewNote(noteNumber, currentSampleRate, frequency, volume, buffer, legato, glideOn,
                                 fourPoleFilter);
        return;
    }

    for (auto& voice : data->voices) {
        if (voice.noteNumber == int(noteNumber)) {
            RangedSampleBuffer* buffer = lookupSample(noteNumber, lookupBy);
            if (buffer) voice.restartSameNote(volume, buffer);
            return;
        }
    }
    for (int index = 0; index < kMaxPolyphony; ++index) {
        SamplerVoice& voice = data->voices[std::size_t(index)];
        if (voice.noteNumber < 0) {
            RangedSampleBuffer* buffer = lookupSample(noteNumber, lookupBy);
            if (buffer) {
                voice.start(noteNumber, currentSampleRate, frequency, volume, buffer, legato, fourPoleFilter);
                markActive(index);
            }
            return;
        }
    }
}

void SXCoreSampler::stop(unsigned noteNumber, bool immediate) {
    SamplerVoice* found = nullptr;
    for (auto& voice : data->voices) {
        if (voice.noteNumber == int(noteNumber)) {
            found = &voice;
            break;
        }
    }
    if (!found) return;
    if (immediate) {
        found->stop();
        return;
    }
    const int held = monophonic ? data->pedalLogic.firstKeyDown() : -1;
    if (held >= 0) {
        // Back to the lowest key still held, at its table frequency.
        const float frequency = data->noteFrequencies[held];
        if (legato) {
            found->restartNewNoteLegato(unsigned(held), currentSampleRate, frequency, glideOn, fourPoleFilter);
        } else {
            RangedSampleBuffer* buffer = lookupSample(unsigned(held), lookupVelocity(unsigned(kReturnVelocity)));
            if (buffer)
                found->restartNewNote(unsigned(held), currentSampleRate, frequency, kReturnVelocity / 127.0f, buffer,
                                      false, glideOn, fourPoleFilter);
        }
        return;
    }
    found->release(loopThroughReleaseEnabled);
}

// MARK: rendering

void SXCoreSampler::render(unsigned channelCount, unsigned sampleCount, float* outBuffers[]) {
    RenderSideScope scope(*this);
    if (scope) render(scope, channelCount, sampleCount, outBuffers);
}

[[gnu::always_inline]] inline float SXCoreSampler::stepVibratoPitch() {
    vibratoLFO.setFrequency(vibratoFrequencyValue);
    // Without depth the table's value is scaled to a zero, and adding a zero leaves the offset as it is (but for
    // an offset of -0, which a +0 would turn into +0): then only the phase moves on.
    if (vibratoDepthValue == 0.0f && (pitchOffsetValue != 0.0f || !std::signbit(pitchOffsetValue))) {
        vibratoLFO.advance();
        return pitchOffsetValue;
    }
    return float(pitchOffsetValue + vibratoDepthValue * vibratoLFO.getSample());
}

SXCoreSampler::VoiceSettings SXCoreSampler::voiceSettings() const {
    return {filterEnabled ? cutoffMultipleValue : -1.0f,
            vintageFilterEnvelope ? 1.0f : 0.0f,
            fourPoleFilter ? 1.0f : 0.0f,
            float(userCutoffValue),
            monophonic && legato,
            stoppingAllVoices};
}

[[gnu::always_inline]] inline bool SXCoreSampler::renderVoiceChunk(int index, const VoiceSettings& settings,
                                                                   float pitch, int frames, float* left,
                                                                   float* right) {
    SamplerVoice& voice = voiceList[index].voice;
    if (voice.noteNumber < 0) {
        dropActive(index);
        return false;
    }
    if (settings.stopping) {
        voice.stop();
        return true;
    }
    if (voice.prepToGetSamples(frames, masterVolumeValue, pitch, settings.cutoff, keyTrackingValue,
                               cutoffEnvelopeStrengthValue, cutoffEnvelopeVelocityScalingValue, resonanceValue,
                               pitchEnvelopeSemitonesValue, voiceVibratoDepthValue, voiceVibratoFrequencyValue,
                               settings.vintage, settings.fourPole, settings.userCutoff)) {
        voice.stop();
        return true;
    }
    if (voice.getSamples(frames, left, right, fourPoleFilter) && !settings.monoLegato) voice.stop();
    return true;
}

void SXCoreSampler::render(const RenderSideScope&, unsigned /*channelCount*/, unsigned sampleCount,
                           float* outBuffers[]) {
    const float pitch = stepVibratoPitch();
    const VoiceSettings settings = voiceSettings();
    handVoicesLFORestartSetting();
    // In voice order, as every voice was once walked: the sum adds up in the same order.
    for (uint64_t pending = activeVoiceBits(); pending != 0; pending &= pending - 1)
        renderVoiceChunk(__builtin_ctzll(pending), settings, pitch, int(sampleCount), outBuffers[0], outBuffers[1]);
}

void SXCoreSampler::renderChunks(const RenderSideScope&, unsigned sampleCount, float* left, float* right) {
    constexpr unsigned kChunk = SamplerVoice::kChunkFrames;
    constexpr unsigned kRun = 32;   // chunks whose vibrato is stepped ahead at a time
    const VoiceSettings settings = voiceSettings();
    handVoicesLFORestartSetting();
    for (unsigned from = 0; from < sampleCount; from += kRun * kChunk) {
        const unsigned frames = std::min(sampleCount - from, kRun * kChunk);
        const unsigned chunks = (frames + kChunk - 1) / kChunk;
        // The sampler-wide vibrato moves on its own, whatever the voices do: its steps may come first.
        float pitches[kRun];
        for (unsigned c = 0; c < chunks; ++c) pitches[c] = stepVibratoPitch();
        // Each chunk adds into frames of its own, so a voice may take all of its chunks before the next voice
        // takes its own: every frame still gets the voices in voice order, as chunk by chunk.
        for (uint64_t pending = activeVoiceBits(); pending != 0; pending &= pending - 1) {
            const int index = __builtin_ctzll(pending);
            for (unsigned c = 0; c < chunks; ++c) {
                const unsigned at = from + c * kChunk;
                if (!renderVoiceChunk(index, settings, pitches[c], int(std::min(kChunk, sampleCount - at)),
                                      left + at, right + at))
                    break;
            }
        }
    }
}

void SXCoreSampler::handVoicesLFORestartSetting() {
    if (voicesRestartVoiceLFO == restartVoiceLFOEnabled) return;
    for (auto& voice : data->voices) voice.restartVoiceLFO = restartVoiceLFOEnabled;
    voicesRestartVoiceLFO = restartVoiceLFOEnabled;
}

void SXCoreSampler::renderWithoutVoices() {
    RenderSideScope scope(*this);
    if (scope) renderWithoutVoices(scope);
}

void SXCoreSampler::renderWithoutVoices(const RenderSideScope&) {
    vibratoLFO.setFrequency(vibratoFrequencyValue);
    vibratoLFO.advance();  // its value would go unheard
    handVoicesLFORestartSetting();
}

void SXCoreSampler::restWithoutVoices(unsigned chunkCount) {
    if (chunkCount == 0 || sampleDataChanges.load() != 0) return;
    vibratoLFO.setFrequency(vibratoFrequencyValue);
    for (unsigned i = 0; i < chunkCount; ++i) vibratoLFO.advance();
    handVoicesLFORestartSetting();
}

bool SXCoreSampler::hasSoundingVoice() {
    RenderSideScope scope(*this);
    return scope && hasSoundingVoice(scope);
}

bool SXCoreSampler::hasSoundingVoice(const RenderSideScope&) {
    for (uint64_t pending = activeVoiceBits(); pending != 0; pending &= pending - 1) {
        const int index = __builtin_ctzll(pending);
        if (voiceList[index].voice.noteNumber >= 0) return true;
        dropActive(index);
    }
    return false;
}

bool SXCoreSampler::hasAudibleVoice() {
    RenderSideScope scope(*this);
    return scope && hasAudibleVoice(scope);
}

bool SXCoreSampler::hasAudibleVoice(const RenderSideScope&) {
    for (uint64_t pending = activeVoiceBits(); pending != 0; pending &= pending - 1) {
        const SamplerVoice& voice = voiceList[__builtin_ctzll(pending)].voice;
        if (voice.noteNumber >= 0 && !voice.isInaudible(fourPoleFilter)) return true;
    }
    return false;
}

// MARK: envelope parameters

void SXCoreSampler::updateAmpEnvelopes() {
    for (auto& voice : data->voices) voice.ampEnvelope.updateParams();
}

void SXCoreSampler::updateFilterEnvelopes() {
    for (auto& voice : data->voices) voice.filterEnvelope.updateParams();
}

void SXCoreSampler::updatePitchEnvelopes() {
    for (auto& voice : data->voices) voice.pitchEnvelope.updateParams();
}

#define SX_ENVELOPE_DURATION(Name, params, field, update)                                                         \
    void SXCoreSampler::set##Name(float value) {                                                                  \
        data->params.field = value * data->params.sampleRate;                                                     \
        update();                                                                                                 \
    }                                                                                                             \
    float SXCoreSampler::get##Name() const { return data->params.field / data->params.sampleRate; }

#define SX_ENVELOPE_LEVEL(Name, params, update)                                                                   \
    void SXCoreSampler::set##Name(float value) {                                                                  \
        data->params.sustainFraction = value;                                                                     \
        update();                                                                                                 \
    }                                                                                                             \
    float SXCoreSampler::get##Name() const { return data->params.sustainFraction; }

SX_ENVELOPE_DURATION(ADSRAttackDurationSeconds, ampEnvelopeParameters, attackSamples, updateAmpEnvelopes)
SX_ENVELOPE_DURATION(ADSRHoldDurationSeconds, ampEnvelopeParameters, holdSamples, updateAmpEnvelopes)
SX_ENVELOPE_DURATION(ADSRDecayDurationSeconds, ampEnvelopeParameters, decaySamples, updateAmpEnvelopes)
SX_ENVELOPE_LEVEL(ADSRSustainFraction, ampEnvelopeParameters, updateAmpEnvelopes)
SX_ENVELOPE_DURATION(ADSRReleaseHoldDurationSeconds, ampEnvelopeParameters, releaseHoldSamples, updateAmpEnvelopes)
SX_ENVELOPE_DURATION(ADSRReleaseDurationSeconds, ampEnvelopeParameters, releaseSamples, updateAmpEnvelopes)
SX_ENVELOPE_DURATION(FilterAttackDurationSeconds, filterEnvelopeParameters, attackSamples, updateFilterEnvelopes)
SX_ENVELOPE_DURATION(FilterDecayDurationSeconds, filterEnvelopeParameters, decaySamples, updateFilterEnvelopes)
SX_ENVELOPE_LEVEL(FilterSustainFraction, filterEnvelopeParameters, updateFilterEnvelopes)
SX_ENVELOPE_DURATION(FilterReleaseDurationSeconds, filterEnvelopeParameters, releaseSamples, updateFilterEnvelopes)
SX_ENVELOPE_DURATION(PitchAttackDurationSeconds, pitchEnvelopeParameters, attackSamples, updatePitchEnvelopes)
SX_ENVELOPE_DURATION(PitchDecayDurationSeconds, pitchEnvelopeParameters, decaySamples, updatePitchEnvelopes)
SX_ENVELOPE_LEVEL(PitchSustainFraction, pitchEnvelopeParameters, updatePitchEnvelopes)
SX_ENVELOPE_DURATION(PitchReleaseDurationSeconds, pitchEnvelopeParameters, releaseSamples, updatePitchEnvelopes)

// MARK: compressed files

void SXCoreSampler::loadCompressedFile(const SXSampleFileDescriptor& sfd) {
    WavPackSampleDecoder::Decoded decoded;
    if (!WavPackSampleDecoder::decode(sfd.path, decoded)) return;
    SXSampleDataDescriptor sdd{};
    sdd.sampleDescriptor = sfd.sampleDescriptor;
    sdd.sampleRate = decoded.sampleRate;
    sdd.channelCount = decoded.channelCount;
    sdd.sampleCount = decoded.sampleCount;
    sdd.isInterleaved = decoded.channelCount > 1;
    sdd.data = decoded.values.data();
    loadSampleData(sdd);
}
