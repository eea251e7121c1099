#pragma once

#include "SXCoreSampler.h"
#include "SXDSPBase.h"
#include "SXLinearParameterRamp.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace SonorixCore {

// Parameter addresses of the sampler kernel; the unit's tree and the node use the same numbers.
enum SXSamplerParameterAddress : AUParameterAddress {
    masterVolumeAddress = 0,
    pitchBendAddress,
    vibratoDepthAddress,
    vibratoFrequencyAddress,
    voiceVibratoDepthAddress,
    voiceVibratoFrequencyAddress,
    filterCutoffAddress,
    filterStrengthAddress,
    filterResonanceAddress,
    glideRateAddress,
    attackDurationAddress,
    holdDurationAddress,
    decayDurationAddress,
    sustainLevelAddress,
    releaseHoldDurationAddress,
    releaseDurationAddress,
    filterAttackDurationAddress,
    filterDecayDurationAddress,
    filterSustainLevelAddress,
    filterReleaseDurationAddress,
    filterEnableAddress,
    restartVoiceLFOAddress,
    pitchAttackDurationAddress,
    pitchDecayDurationAddress,
    pitchSustainLevelAddress,
    pitchReleaseDurationAddress,
    pitchADSRSemitonesAddress,
    loopThruReleaseAddress,
    isMonophonicAddress,
    isLegatoAddress,
    isOSCAddress,
    oscWidthAddress,
    isVintageFilterADSRAddress,
    isJunoFilterAddress,
    isGlideOnAddress,
    userCutoffAddress,
    keyATuningAddress,
    keyTrackingFractionAddress,
    filterEnvelopeVelocityScalingAddress,
    rampDurationAddress,
};

// The sampler's kernel: one core, eleven ramped parameters stepped once per 16-frame chunk, MIDI notes from
// the render events. Parameters change only through setParameter; render-event ramps are ignored.
//
// Threads: a ramped parameter is a single value the render thread reads. The other settings reach every voice
// of the core, so each change is a request through the kernel's hand-off; a setting changed again before the
// render thread got to it is applied once, with its latest value. Reading a parameter back gives what was last
// asked for. Notes from other threads are requests too; sample data changes on the caller's thread with
// rendering held off by the core.
class SXSamplerDSP : public SXDSPBase {
public:
    static constexpr uint32_t kChunkSize = 16;

    SXSamplerDSP();
    ~SXSamplerDSP() override;

    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void handleMIDIEvent(const AUMIDIEvent& midiEvent) override;

    // Any thread: applied on the render thread at the start of its next cycle, in the order asked.
    void playNote(unsigned noteNumber, unsigned velocity, double pitchAdjustmentSemitones);
    void stopNote(unsigned noteNumber, bool immediate);
    void sustainPedal(bool down);
    void endAllNotes(bool immediate);
    void stopAllVoices();
    void restartVoices();

    // Sample data and inspection: off the render thread.
    SXCoreSampler& core() { return sampler; }

protected:
    // Requests reach the core's voices: none is applied while a sample-data change holds the core.
    void applyRequests(int64_t cycleStart, AUAudioFrameCount frameCount, const AURenderEvent* events) override;
    // Silent while no voice plays, or while every voice plays on unheard under a master volume resting at 0.
    // Never skipped: the vibrato, the ramps and the unheard voices move on while it is silent.
    bool holdsNoSound() override;
    // Without a voice nothing sounds until a note comes, whatever the settings do: only the ramps and the
    // sampler-wide vibrato move on.
    bool restsThroughSilence() override;

private:
    enum Ramp { masterVolume, pitchBend, vibratoDepth, vibratoFrequency, voiceVibratoDepth, voiceVibratoFrequency,
                filterCutoff, filterStrength, filterResonance, pitchADSRSemitones, glideRate, rampCount };

    static constexpr std::size_t kSettingCount = rampDurationAddress;

    SXLinearParameterRamp& rampForAddress(AUParameterAddress address);
    void stepRamps(int64_t time);
    // Every ramp is still at the value the core was last given: stepping them would change nothing.
    bool rampsHeldInCore();
    // process for a segment in which no voice can play (SXCoreSampler::hasNoVoice), without entering the core.
    void processWithoutVoices(uint32_t frameCount);
    int64_t truncatedSampleRate() const { return int64_t(sampleRate); }
    // Render thread (or while none renders): the setting's latest value into the core.
    void applySetting(AUParameterAddress address);

    // What a segment without voices reads (rampsHeldInCore, voicesAfterProcess) comes before the core, in
    // the room its cache-line alignment leaves there anyway.
    //
    // Whether every ramp was still when stepRamps last gave the core their values (valuesInCore).
    bool stillInCore = false;
    // Counts the ramp targets set (any thread); rampsHeldInCore found every ramp still when it stood at the
    // count seen, and nothing has stepped or jumped them since.
    std::atomic<uint32_t> rampTargetChanges{0};
    uint32_t rampTargetChangesSeen = 0;
    bool rampsFoundStill = false;
    // Whether a voice played a note, and whether one added sound, at the end of the last process; known while
    // nothing that moves the voices (a note, a request) has come since, so that holdsNoSound need not enter the
    // core again to ask. A sample-data change that stops the voices leaves none, which hasNoVoice sees first.
    struct {
        bool known = false;
        bool sounding = false;
        bool audible = false;
    } voicesAfterProcess;
    SXCoreSampler sampler;
    SXLinearParameterRamp ramps[rampCount];
    // The values stepRamps last gave the core (only it sets them there).
    float valuesInCore[rampCount] = {};
    // The unramped settings as last asked for, by address (ramped addresses unused), as the core reports them,
    // and whether a request to apply each is waiting.
    std::array<std::atomic<float>, kSettingCount> settings;
    std::array<std::atomic<bool>, kSettingCount> settingRequested;
    // Stands in for a missing second output channel: the core always adds into two buffers.
    float scratch[kChunkSize] = {};
};

}  // namespace SonorixCore

// Plain bridge from the unit and node layer to the kernel; every function but the factory takes the kernel
// made by createSXSamplerDSP as an untyped pointer. None reports an error.
SXDSPBase* createSXSamplerDSP(int channelCount, double sampleRate);
void doSXSamplerSetRenderCycleHold(void* dsp, const AURenderCycleHold* hold);
void doSXSamplerLoadData(void* dsp, SXSampleDataDescriptor* descriptor);
void doSXSamplerLoadCompressedFile(void* dsp, SXSampleFileDescriptor* descriptor);
void doSXSamplerUnloadAllSamples(void* dsp);
void doSXSamplerSetNoteFrequency(void* dsp, int noteNumber, float noteFrequency);
void doSXSamplerBuildSimpleKeyMap(void* dsp);
void doSXSamplerBuildKeyMap(void* dsp);
void doSXSamplerSetLoopThruRelease(void* dsp, bool value);
void doSXSamplerPlayNote(void* dsp, unsigned noteNumber, unsigned velocity, double pitchAdjustmentSemitones);
void doSXSamplerStopNote(void* dsp, unsigned noteNumber, bool immediate);
void doSXSamplerStopAllVoices(void* dsp);
void doSXSamplerRestartVoices(void* dsp);
void doSXSamplerSustainPedal(void* dsp, bool down);
void doSXSamplerEndAllNotes(void* dsp, bool immediate);
