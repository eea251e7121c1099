#pragma once

#include "SXCoreSampler.h"
#include "SXDSPBase.h"
#include "SXLinearParameterRamp.h"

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

    SXCoreSampler& core() { return sampler; }

private:
    enum Ramp { masterVolume, pitchBend, vibratoDepth, vibratoFrequency, voiceVibratoDepth, voiceVibratoFrequency,
                filterCutoff, filterStrength, filterResonance, pitchADSRSemitones, glideRate, rampCount };

    SXLinearParameterRamp& rampForAddress(AUParameterAddress address);
    void stepRamps(int64_t time);
    int64_t truncatedSampleRate() const { return int64_t(sampleRate); }

    SXCoreSampler sampler;
    SXLinearParameterRamp ramps[rampCount];
    // Stands in for a missing second output channel: the core always adds into two buffers.
    float scratch[kChunkSize] = {};
};

}  // namespace SonorixCore

// Plain bridge from the unit and node layer to the kernel; every function but the factory takes the kernel
// made by createSXSamplerDSP as an untyped pointer. None reports an error.
SXDSPBase* createSXSamplerDSP(int channelCount, double sampleRate);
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
