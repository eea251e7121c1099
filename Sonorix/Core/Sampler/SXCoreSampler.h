#pragma once

#include "AURenderCycleHold.h"
#include "RangedSampleBuffer.h"
#include "SXSampleDataDescriptor.h"
#include "SXSampleFileDescriptor.h"
#include "SamplerVoice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The sampler's native core: recordings and key map, 64 voices with their shared envelope parameters, the
// sampler-wide vibrato and the sustain pedal. It decides which voice plays a note and renders the sounding
// voices, adding them into two output channels, one chunk (at most 16 frames) per render call.
//
// Sample data (loading, unloading, key maps) changes on the caller's thread; rendering and note calls may run
// on the render thread. They never overlap: while sample data changes, render and note calls do nothing
// (the render thread never waits), and a change waits for a render or note call in progress to finish.
//
// A render-side call counts itself in and out, which costs two locked read-modify-writes, unless it runs inside a
// cycle of the render cycle hold the core was given (setRenderCycleHold): that cycle's fence stands for its count,
// and a change waits out the cycle instead, as it does for a unit's render resources.
class SXCoreSampler {
public:
    static constexpr int kMaxPolyphony = 64;
    static constexpr int kMIDINoteNumbers = 128;

    SXCoreSampler();
    ~SXCoreSampler();
    SXCoreSampler(const SXCoreSampler&) = delete;
    SXCoreSampler& operator=(const SXCoreSampler&) = delete;

    // Sets the output rate (envelopes step once per 16 frames); silences every voice. Returns 0.
    int init(double sampleRate);
    void deinit() {}

    // Control thread: the hold of the render cycles the core is rendered in (its unit's, see
    // AUAudioUnit::setRenderCycleHold), or null; it must outlive its use here. Replacing a hold waits out the old
    // one's cycle in progress, so that no render-side call it stood for outlives the change.
    void setRenderCycleHold(const AURenderCycleHold* hold);

    // Sample data. Load every recording, then build a key map; only then do notes play.
    // A loop end of 0 in the record is written back as the last frame.
    void loadSampleData(SXSampleDataDescriptor& sampleDataDescriptor);
    // Decodes a compressed (WavPack) file and loads it; a file that cannot be read prints a line and loads nothing.
    void loadCompressedFile(const SXSampleFileDescriptor& sampleFileDescriptor);
    void unloadAllSamples();
    void setNoteFrequency(int noteNumber, float noteFrequency);
    void buildSimpleKeyMap();
    void buildKeyMap();
    SonorixCore::RangedSampleBuffer* lookupSample(unsigned noteNumber, unsigned velocity);

    // Notes and pedal.
    void playNote(unsigned noteNumber, unsigned velocity, double pitchAdjustmentSemitones = 0.0);
    void stopNote(unsigned noteNumber, bool immediate);
    void sustainPedal(bool down);
    // Ends every note, as a player's panic asks: the keys held and the pedal are forgotten, so that no later
    // release falls back to a key let go meanwhile, and every voice playing is released (at once when immediate).
    // Unlike stopAllVoices, later notes play.
    void endAllNotes(bool immediate);
    // All Sound Off: the keys held and the pedal are forgotten as by endAllNotes, and every voice falls silent
    // within a few milliseconds from where it is, rather than in one step. Later notes play.
    void allSoundOff();
    void stopAllVoices() { stoppingAllVoices = true; }
    void restartVoices() { stoppingAllVoices = false; }

private:
    enum class RenderSideEntry : uint8_t { refused, held, counted };

public:
    // Holds the core for work on the render side (the kernel applying settings and notes at the start of a
    // cycle): refused (false) while a sample-data change is under way, which in turn waits for it to end.
    class RenderSideScope {
    public:
        explicit RenderSideScope(SXCoreSampler& core) : core(core), entry(core.enterRenderSide()) {}
        ~RenderSideScope() {
            if (entry == RenderSideEntry::counted) core.leaveRenderSide();
        }
        RenderSideScope(const RenderSideScope&) = delete;
        RenderSideScope& operator=(const RenderSideScope&) = delete;
        explicit operator bool() const { return entry != RenderSideEntry::refused; }

    private:
        SXCoreSampler& core;
        RenderSideEntry entry;
    };

    // Adds up to 16 frames of every sounding voice into outBuffers[0] and outBuffers[1] (always two channels).
    void render(unsigned channelCount, unsigned sampleCount, float* outBuffers[]);
    // What render does for one chunk when no voice plays (see hasSoundingVoice): steps the sampler-wide vibrato
    // and hands the voices a changed LFO-restart setting, adding nothing to the outputs.
    void renderWithoutVoices();
    // The same, for a caller that already holds the core (an entered scope) for a whole render cycle, so that
    // each chunk does not enter again.
    void render(const RenderSideScope& held, unsigned channelCount, unsigned sampleCount, float* outBuffers[]);
    void renderWithoutVoices(const RenderSideScope& held);
    // For a holder whose settings stay as they are for a run of chunks: what one render call per chunk does for
    // `sampleCount` frames in a row (16 a chunk, the last one what is left), each voice taking its chunks in turn
    // with its state at hand. A chunk's frames still get the voices added in voice order.
    void renderChunks(const RenderSideScope& held, unsigned sampleCount, float* left, float* right);
    // renderWithoutVoices for a number of chunks in a row, with the vibrato's frequency as it is now, for a caller
    // that found no voice (hasNoVoice) and holds no scope: the vibrato and the voices' LFO-restart setting are
    // never touched by a sample-data change, so these need not hold one off; while one is under way the chunks
    // pass as they do for a refused scope, without a step.
    void restWithoutVoices(unsigned chunkCount);
    // Render thread, without entering: true when no voice can be playing a note (none was started since the
    // render side last found them all stopped). False says nothing: ask hasSoundingVoice.
    bool hasNoVoice() const { return activeVoiceBits() == 0; }
    bool hasSoundingVoice(const RenderSideScope& held);
    bool hasAudibleVoice(const RenderSideScope& held);

    // Envelopes; durations in seconds, levels as fractions.
    void setADSRAttackDurationSeconds(float value);
    float getADSRAttackDurationSeconds() const;
    void setADSRHoldDurationSeconds(float value);
    float getADSRHoldDurationSeconds() const;
    void setADSRDecayDurationSeconds(float value);
    float getADSRDecayDurationSeconds() const;
    void setADSRSustainFraction(float value);
    float getADSRSustainFraction() const;
    void setADSRReleaseHoldDurationSeconds(float value);
    float getADSRReleaseHoldDurationSeconds() const;
    void setADSRReleaseDurationSeconds(float value);
    float getADSRReleaseDurationSeconds() const;
    void setFilterAttackDurationSeconds(float value);
    float getFilterAttackDurationSeconds() const;
    void setFilterDecayDurationSeconds(float value);
    float getFilterDecayDurationSeconds() const;
    void setFilterSustainFraction(float value);
    float getFilterSustainFraction() const;
    void setFilterReleaseDurationSeconds(float value);
    float getFilterReleaseDurationSeconds() const;
    void setPitchAttackDurationSeconds(float value);
    float getPitchAttackDurationSeconds() const;
    void setPitchDecayDurationSeconds(float value);
    float getPitchDecayDurationSeconds() const;
    void setPitchSustainFraction(float value);
    float getPitchSustainFraction() const;
    void setPitchReleaseDurationSeconds(float value);
    float getPitchReleaseDurationSeconds() const;

    // Plain parameters, read by the next render or note.
    float sampleRate() const { return currentSampleRate; }
    bool isKeyMapValid() const { return keyMapValid; }
    bool isFilterEnabled() const { return filterEnabled; }
    void setFilterEnabled(bool value) { filterEnabled = value; }
    bool restartVoiceLFO() const { return restartVoiceLFOEnabled; }
    void setRestartVoiceLFO(bool value) { restartVoiceLFOEnabled = value; }
    float masterVolume() const { return masterVolumeValue; }
    void setMasterVolume(float value) { masterVolumeValue = value; }
    float pitchOffset() const { return pitchOffsetValue; }
    void setPitchOffset(float semitones) { pitchOffsetValue = semitones; }
    float vibratoDepth() const { return vibratoDepthValue; }
    void setVibratoDepth(float semitones) { vibratoDepthValue = semitones; }
    float vibratoFrequency() const { return vibratoFrequencyValue; }
    void setVibratoFrequency(float hz) { vibratoFrequencyValue = hz; }
    float voiceVibratoDepth() const { return voiceVibratoDepthValue; }
    void setVoiceVibratoDepth(float semitones) { voiceVibratoDepthValue = semitones; }
    float voiceVibratoFrequency() const { return voiceVibratoFrequencyValue; }
    void setVoiceVibratoFrequency(float hz) { voiceVibratoFrequencyValue = hz; }
    float glideRate() const { return glideRateValue; }
    void setGlideRate(float secondsPerOctave) { glideRateValue = secondsPerOctave; }
    bool isMonophonic() const { return monophonic; }
    void setMonophonic(bool value) { monophonic = value; }
    bool isLegato() const { return legato; }
    void setLegato(bool value) { legato = value; }
    bool isOSCMode() const { return oscMode; }
    void setOSCMode(bool value) { oscMode = value; }
    unsigned oscWidth() const { return oscWidthValue; }
    void setOSCWidth(unsigned value) { oscWidthValue = value; }
    bool isVintageFilterEnvelope() const { return vintageFilterEnvelope; }
    void setVintageFilterEnvelope(bool value) { vintageFilterEnvelope = value; }
    bool isFourPoleFilter() const { return fourPoleFilter; }
    void setFourPoleFilter(bool value) { fourPoleFilter = value; }
    bool isGlideOn() const { return glideOn; }
    void setGlideOn(bool value) { glideOn = value; }
    unsigned userCutoff() const { return userCutoffValue; }
    void setUserCutoff(unsigned hz) { userCutoffValue = hz; }
    unsigned keyATuning() const { return keyATuningValue; }
    void setKeyATuning(unsigned hz) { keyATuningValue = hz; }
    float cutoffMultiple() const { return cutoffMultipleValue; }
    void setCutoffMultiple(float value) { cutoffMultipleValue = value; }
    float keyTracking() const { return keyTrackingValue; }
    void setKeyTracking(float value) { keyTrackingValue = value; }
    float cutoffEnvelopeStrength() const { return cutoffEnvelopeStrengthValue; }
    void setCutoffEnvelopeStrength(float value) { cutoffEnvelopeStrengthValue = value; }
    float cutoffEnvelopeVelocityScaling() const { return cutoffEnvelopeVelocityScalingValue; }
    void setCutoffEnvelopeVelocityScaling(float value) { cutoffEnvelopeVelocityScalingValue = value; }
    float resonance() const { return resonanceValue; }
    void setResonance(float linear) { resonanceValue = linear; }
    float pitchEnvelopeSemitones() const { return pitchEnvelopeSemitonesValue; }
    void setPitchEnvelopeSemitones(float value) { pitchEnvelopeSemitonesValue = value; }
    bool loopThroughRelease() const { return loopThroughReleaseEnabled; }
    void setLoopThroughRelease(bool value) { loopThroughReleaseEnabled = value; }
    bool isStoppingAllVoices() const { return stoppingAllVoices; }

    // Inspection.
    const SonorixCore::SamplerVoice& voice(int index) const;
    // Whether any voice plays a note (sounding, or released and not yet finished). Render thread. While a
    // sample-data change holds the core, none does (render adds nothing then either).
    bool hasSoundingVoice();
    // Whether any voice playing a note added sound in the last chunk (rather than zeros, as a voice without gain
    // does). Render thread, like hasSoundingVoice.
    bool hasAudibleVoice();
    int loadedSampleCount() const;
    float noteFrequencyTableValue(int noteNumber) const;

private:
    struct InternalData;
    // A voice on cache lines of its own: in a block of them, each one's fields fall on its lines alike.
    struct alignas(64) VoiceSlot {
        template <typename... Arguments>
        explicit VoiceSlot(Arguments... arguments) : voice(arguments...) {}
        SonorixCore::SamplerVoice voice;
    };
    class VoiceBlock;

    void play(unsigned noteNumber, unsigned velocity, bool anotherKeyIsDown, double pitchAdjustmentSemitones);
    void stop(unsigned noteNumber, bool immediate);
    void loadSampleDataUnguarded(SXSampleDataDescriptor& sampleDataDescriptor);
    // Gives every voice the LFO-restart setting when it has changed since the voices last took it.
    void handVoicesLFORestartSetting();
    // One chunk's pitch offset with the sampler-wide vibrato, which steps once.
    float stepVibratoPitch();
    // What every voice is rendered with in a chunk, taken from the settings once for a run of chunks.
    struct VoiceSettings {
        float cutoff;
        float vintage;
        float fourPole;
        float userCutoff;
        bool monoLegato;
        bool stopping;
    };
    VoiceSettings voiceSettings() const;
    // One voice's chunk of `frames` frames; false when the voice had already stopped (and is dropped).
    bool renderVoiceChunk(int index, const VoiceSettings& settings, float pitch, int frames, float* left,
                          float* right);
    void updateAmpEnvelopes();
    void updateFilterEnvelopes();
    void updatePitchEnvelopes();
    unsigned lookupVelocity(unsigned velocity) const { return oscMode ? oscWidthValue : velocity; }

    // Render-side calls enter only while no sample-data change is under way; a change waits for them to leave:
    // for a counted one, until it leaves; for one held by a cycle of the core's render cycle hold, until the cycle
    // ends.
    RenderSideEntry enterRenderSide();
    void leaveRenderSide();
    void beginSampleDataChange();
    void endSampleDataChange();
    class SampleDataChangeScope;

    // What a sampler without voices reads and steps every segment (hasNoVoice, restWithoutVoices), and what the
    // render side reads on its way in and to its voices, together in one cache line: with many samplers in a
    // cycle, each would otherwise bring in several.
    //
    // Bit i set: voice i may play a note. Only these are walked while rendering; a voice found stopped is
    // dropped. Changed on the render side only (or while a sample-data change holds the core); an atomic only so
    // that hasNoVoice may read it without entering.
    alignas(64) std::atomic<uint64_t> activeVoices{0};
    std::atomic<int> renderSideCalls{0};
    std::atomic<int> sampleDataChanges{0};
    std::atomic<const AURenderCycleHold*> renderCycleHold{nullptr};
    // The first of the kMaxPolyphony voices `data` holds side by side (set once, by the constructor): the render
    // side reaches a voice from this line without going through `data`.
    VoiceSlot* voiceList = nullptr;
    float vibratoFrequencyValue = 5.0f;
    bool restartVoiceLFOEnabled = false;
    bool voicesRestartVoiceLFO = false;  // the setting every voice holds since the last render
    SonorixCore::FunctionTableOscillator vibratoLFO;   // the sampler-wide vibrato, stepped once per chunk

    float currentSampleRate = 44100.0f;
    std::unique_ptr<InternalData> data;
    bool keyMapValid = false;
    bool filterEnabled = false;
    float masterVolumeValue = 1.0f;
    float pitchOffsetValue = 0.0f;
    float vibratoDepthValue = 0.0f;
    float voiceVibratoDepthValue = 0.0f;
    float voiceVibratoFrequencyValue = 5.0f;
    float glideRateValue = 0.0f;
    bool monophonic = false;
    bool legato = false;
    bool oscMode = false;
    unsigned oscWidthValue = 10;
    bool vintageFilterEnvelope = false;
    bool fourPoleFilter = false;
    bool glideOn = true;
    unsigned userCutoffValue = 22050;
    unsigned keyATuningValue = 440;
    float cutoffMultipleValue = 4.0f;
    float keyTrackingValue = 1.0f;
    float cutoffEnvelopeStrengthValue = 20.0f;
    float cutoffEnvelopeVelocityScalingValue = 0.0f;
    float resonanceValue = 0.5f;
    float pitchEnvelopeSemitonesValue = 0.0f;
    bool loopThroughReleaseEnabled = false;
    std::atomic<bool> stoppingAllVoices{false};
    // Keeps the render cycle hold from changing while a sample-data change waits it out (control threads only).
    std::mutex renderCycleHoldChange;
    uint64_t activeVoiceBits() const { return activeVoices.load(std::memory_order_relaxed); }
    void setActiveVoices(uint64_t bits) { activeVoices.store(bits, std::memory_order_relaxed); }
    void markActive(int voiceIndex) { setActiveVoices(activeVoiceBits() | uint64_t(1) << voiceIndex); }
    void dropActive(int voiceIndex) { setActiveVoices(activeVoiceBits() & ~(uint64_t(1) << voiceIndex)); }
};
