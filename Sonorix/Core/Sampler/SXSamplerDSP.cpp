#include "SXSamplerDSP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace SonorixCore {

namespace {
bool isOn(float value) { return value > 0.5f; }
unsigned truncatedUnsigned(float value) { return value > 0.0f ? unsigned(value) : 0u; }
float linearFromDecibels(float dB) { return std::pow(10.0f, -0.05f * dB); }
float decibelsFromLinear(float linear) { return -20.0f * std::log10(linear); }
float flag(bool on) { return on ? 1.0f : 0.0f; }

bool isRamped(AUParameterAddress address) {
    return address <= glideRateAddress || address == pitchADSRSemitonesAddress;
}

// What the core reports for an unramped setting.
float reportedSetting(const SXCoreSampler& sampler, AUParameterAddress address) {
    switch (address) {
        case attackDurationAddress: return sampler.getADSRAttackDurationSeconds();
        case holdDurationAddress: return sampler.getADSRHoldDurationSeconds();
        case decayDurationAddress: return sampler.getADSRDecayDurationSeconds();
        case sustainLevelAddress: return sampler.getADSRSustainFraction();
        case releaseHoldDurationAddress: return sampler.getADSRReleaseHoldDurationSeconds();
        case releaseDurationAddress: return sampler.getADSRReleaseDurationSeconds();
        case filterAttackDurationAddress: return sampler.getFilterAttackDurationSeconds();
        case filterDecayDurationAddress: return sampler.getFilterDecayDurationSeconds();
        case filterSustainLevelAddress: return sampler.getFilterSustainFraction();
        case filterReleaseDurationAddress: return sampler.getFilterReleaseDurationSeconds();
        case filterEnableAddress: return flag(sampler.isFilterEnabled());
        case restartVoiceLFOAddress: return flag(sampler.restartVoiceLFO());
        case pitchAttackDurationAddress: return sampler.getPitchAttackDurationSeconds();
        case pitchDecayDurationAddress: return sampler.getPitchDecayDurationSeconds();
        case pitchSustainLevelAddress: return sampler.getPitchSustainFraction();
        case pitchReleaseDurationAddress: return sampler.getPitchReleaseDurationSeconds();
        case loopThruReleaseAddress: return flag(sampler.loopThroughRelease());
        case isMonophonicAddress: return flag(sampler.isMonophonic());
        case isLegatoAddress: return flag(sampler.isLegato());
        case isOSCAddress: return flag(sampler.isOSCMode());
        case oscWidthAddress: return float(sampler.oscWidth());
        case isVintageFilterADSRAddress: return flag(sampler.isVintageFilterEnvelope());
        case isJunoFilterAddress: return flag(sampler.isFourPoleFilter());
        case isGlideOnAddress: return flag(sampler.isGlideOn());
        case userCutoffAddress: return float(sampler.userCutoff());
        case keyATuningAddress: return float(sampler.keyATuning());
        case keyTrackingFractionAddress: return sampler.keyTracking();
        case filterEnvelopeVelocityScalingAddress: return sampler.cutoffEnvelopeVelocityScaling();
        default: return 0.0f;
    }
}

// The value a setting takes in the core, as the core would report it back.
float asReported(AUParameterAddress address, float value) {
    switch (address) {
        case filterEnableAddress: case restartVoiceLFOAddress: case loopThruReleaseAddress: case isMonophonicAddress:
        case isLegatoAddress: case isOSCAddress: case isVintageFilterADSRAddress: case isJunoFilterAddress:
        case isGlideOnAddress: return flag(isOn(value));
        case oscWidthAddress: case userCutoffAddress: case keyATuningAddress: return float(truncatedUnsigned(value));
        default: return value;
    }
}
}  // namespace

SXSamplerDSP::SXSamplerDSP()
    : ramps{SXLinearParameterRamp{1.0f}, SXLinearParameterRamp{0.0f}, SXLinearParameterRamp{0.0f},
            SXLinearParameterRamp{5.0f}, SXLinearParameterRamp{0.0f}, SXLinearParameterRamp{5.0f},
            SXLinearParameterRamp{4.0f}, SXLinearParameterRamp{20.0f}, SXLinearParameterRamp{1.0f},
            SXLinearParameterRamp{1.0f}, SXLinearParameterRamp{0.0f}} {
    // Until a ramp duration is set, every ramped change lands whole at the next chunk.
    for (auto& ramp : ramps) ramp.setDurationInSamples(0);
    for (AUParameterAddress address = 0; address < kSettingCount; ++address) {
        settings[address].store(isRamped(address) ? 0.0f : reportedSetting(sampler, address), std::memory_order_relaxed);
        settingRequested[address].store(false, std::memory_order_relaxed);
    }
}

SXSamplerDSP::~SXSamplerDSP() = default;

void SXSamplerDSP::init(int32_t channels, double rate) {
    channelCount = channels;
    sampleRate = rate;
    sampler.init(rate);
    voicesAfterProcess.known = false;
    rampsFoundStill = false;
}

void SXSamplerDSP::deinit() { sampler.deinit(); }

SXLinearParameterRamp& SXSamplerDSP::rampForAddress(AUParameterAddress address) {
    switch (address) {
        case masterVolumeAddress: return ramps[masterVolume];
        case pitchBendAddress: return ramps[pitchBend];
        case vibratoDepthAddress: return ramps[vibratoDepth];
        case vibratoFrequencyAddress: return ramps[vibratoFrequency];
        case voiceVibratoDepthAddress: return ramps[voiceVibratoDepth];
        case voiceVibratoFrequencyAddress: return ramps[voiceVibratoFrequency];
        case filterCutoffAddress: return ramps[filterCutoff];
        case filterStrengthAddress: return ramps[filterStrength];
        case filterResonanceAddress: return ramps[filterResonance];
        case pitchADSRSemitonesAddress: return ramps[pitchADSRSemitones];
        default: return ramps[glideRate];
    }
}

void SXSamplerDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    if (isRamped(address)) {
        if (address == filterResonanceAddress) value = linearFromDecibels(value);
        setRampTarget(rampForAddress(address), value, immediate);
        rampTargetChanges.fetch_add(1, std::memory_order_release);   // after the target: see rampsHeldInCore
        return;
    }
    if (address == rampDurationAddress) {
        const auto samples = int64_t(float(truncatedSampleRate()) * value);
        for (auto& ramp : ramps) ramp.setDurationInSamples(samples);
        return;
    }
    if (address >= kSettingCount) return;
    settings[address].store(asReported(address, value), std::memory_order_relaxed);
    // One request per setting at a time: it applies whatever value is latest when the render thread takes it.
    if (settingRequested[address].exchange(true, std::memory_order_acq_rel)) return;
    handOff().perform([this, address] { applySetting(address); });
}

void SXSamplerDSP::applySetting(AUParameterAddress address) {
    // Cleared before the value is read: a value set after this read asks again.
    settingRequested[address].exchange(false, std::memory_order_acq_rel);
    const float value = settings[address].load(std::memory_order_relaxed);
    switch (address) {
        case attackDurationAddress: sampler.setADSRAttackDurationSeconds(value); break;
        case holdDurationAddress: sampler.setADSRHoldDurationSeconds(value); break;
        case decayDurationAddress: sampler.setADSRDecayDurationSeconds(value); break;
        case sustainLevelAddress: sampler.setADSRSustainFraction(value); break;
        case releaseHoldDurationAddress: sampler.setADSRReleaseHoldDurationSeconds(value); break;
        case releaseDurationAddress: sampler.setADSRReleaseDurationSeconds(value); break;
        case filterAttackDurationAddress: sampler.setFilterAttackDurationSeconds(value); break;
        case filterDecayDurationAddress: sampler.setFilterDecayDurationSeconds(value); break;
        case filterSustainLevelAddress: sampler.setFilterSustainFraction(value); break;
        case filterReleaseDurationAddress: sampler.setFilterReleaseDurationSeconds(value); break;
        case filterEnableAddress: sampler.setFilterEnabled(isOn(value)); break;
        case restartVoiceLFOAddress: sampler.setRestartVoiceLFO(isOn(value)); break;
        case pitchAttackDurationAddress: sampler.setPitchAttackDurationSeconds(value); break;
        case pitchDecayDurationAddress: sampler.setPitchDecayDurationSeconds(value); break;
        case pitchSustainLevelAddress: sampler.setPitchSustainFraction(value); break;
        case pitchReleaseDurationAddress: sampler.setPitchReleaseDurationSeconds(value); break;
        case loopThruReleaseAddress: sampler.setLoopThroughRelease(isOn(value)); break;
        case isMonophonicAddress: sampler.setMonophonic(isOn(value)); break;
        case isLegatoAddress: sampler.setLegato(isOn(value)); break;
        case isOSCAddress: sampler.setOSCMode(isOn(value)); break;
        case oscWidthAddress: sampler.setOSCWidth(truncatedUnsigned(value)); break;
        case isVintageFilterADSRAddress: sampler.setVintageFilterEnvelope(isOn(value)); break;
        case isJunoFilterAddress: sampler.setFourPoleFilter(isOn(value)); break;
        case isGlideOnAddress: sampler.setGlideOn(isOn(value)); break;
        case userCutoffAddress: sampler.setUserCutoff(truncatedUnsigned(value)); break;
        case keyATuningAddress: sampler.setKeyATuning(truncatedUnsigned(value)); break;
        case keyTrackingFractionAddress: sampler.setKeyTracking(value); break;
        case filterEnvelopeVelocityScalingAddress: sampler.setCutoffEnvelopeVelocityScaling(value); break;
        default: break;
    }
}

float SXSamplerDSP::getParameter(AUParameterAddress address) {
    if (isRamped(address)) {
        const float target = rampForAddress(address).getTarget();
        return address == filterResonanceAddress ? decibelsFromLinear(target) : target;
    }
    if (address == rampDurationAddress) {
        const int64_t rate = truncatedSampleRate();
        return rate == 0 ? 0.0f : float(ramps[pitchBend].getDurationInSamples()) / float(rate);
    }
    return address < kSettingCount ? settings[address].load(std::memory_order_relaxed) : 0.0f;
}

void SXSamplerDSP::handleMIDIEvent(const AUMIDIEvent& midiEvent) {
    voicesAfterProcess.known = false;
    if (midiEvent.length != 3) return;
    const uint8_t status = midiEvent.data[0] & 0xF0;
    const uint8_t data1 = midiEvent.data[1];
    const uint8_t data2 = midiEvent.data[2];
    switch (status) {
        case 0x90:
            // Velocity 0 plays a silent note rather than releasing one.
            if (data1 < 128 && data2 < 128) sampler.playNote(data1, data2, 0.0);
            break;
        case 0x80:
            if (data1 < 128) sampler.stopNote(data1, false);
            break;
        case 0xB0:
            // All Sound Off (120) is handled here, at its frame, though a plain kernel leaves it alone: cutting
            // the voices at the start of the block instead clicked, so every voice fades out from where it is.
            if (data1 == 120) sampler.allSoundOff();
            else if (data1 == 123) sampler.stopAllVoices();
            break;
        default: break;
    }
}

void SXSamplerDSP::playNote(unsigned noteNumber, unsigned velocity, double pitchAdjustmentSemitones) {
    handOff().perform([this, noteNumber, velocity, pitchAdjustmentSemitones] {
        sampler.playNote(noteNumber, velocity, pitchAdjustmentSemitones);
    });
}

void SXSamplerDSP::stopNote(unsigned noteNumber, bool immediate) {
    handOff().perform([this, noteNumber, immediate] { sampler.stopNote(noteNumber, immediate); });
}

void SXSamplerDSP::sustainPedal(bool down) {
    handOff().perform([this, down] { sampler.sustainPedal(down); });
}

void SXSamplerDSP::endAllNotes(bool immediate) {
    handOff().perform([this, immediate] { sampler.endAllNotes(immediate); });
}

void SXSamplerDSP::stopAllVoices() {
    handOff().perform([this] { sampler.stopAllVoices(); });
}

void SXSamplerDSP::restartVoices() {
    handOff().perform([this] { sampler.restartVoices(); });
}

void SXSamplerDSP::applyRequests(int64_t cycleStart, AUAudioFrameCount frameCount, const AURenderEvent* events) {
    // Entering the core costs two read-modify-writes outside a cycle of its hold: not worth it for an empty queue
    // (a request arriving just now is taken at the next cycle, as one arriving a moment later would be).
    if (handOff().hasNoPending()) return;
    voicesAfterProcess.known = false;   // a note or setting may change them
    rampsFoundStill = false;            // and a jump the ramps
    const SXCoreSampler::RenderSideScope scope(sampler);
    if (scope) SXDSPBase::applyRequests(cycleStart, frameCount, events);
}

bool SXSamplerDSP::holdsNoSound() {
    if (sampler.hasNoVoice()) return true;
    const SXLinearParameterRamp& volume = ramps[masterVolume];
    if (voicesAfterProcess.known)
        return !voicesAfterProcess.sounding ||
               (volume.isSettled() && volume.getValue() == 0 && !voicesAfterProcess.audible);
    const SXCoreSampler::RenderSideScope scope(sampler);
    if (!scope || !sampler.hasSoundingVoice(scope)) return true;
    return volume.isSettled() && volume.getValue() == 0 && !sampler.hasAudibleVoice(scope);
}

bool SXSamplerDSP::restsThroughSilence() {
    if (sampler.hasNoVoice()) return true;
    const SXCoreSampler::RenderSideScope scope(sampler);
    return !scope || !sampler.hasSoundingVoice(scope);
}

bool SXSamplerDSP::rampsHeldInCore() {
    if (!stillInCore) return false;
    // A target set since the last look counts itself after setting it: unless one has, the ramps are as they
    // were found then. (A jump made meanwhile through the hand-off took its request: applyRequests forgets.)
    const uint32_t changes = rampTargetChanges.load(std::memory_order_acquire);
    if (rampsFoundStill && changes == rampTargetChangesSeen) return true;
    for (int i = 0; i < rampCount; ++i)
        if (!ramps[i].isStill() || std::bit_cast<uint32_t>(ramps[i].getValue()) != std::bit_cast<uint32_t>(valuesInCore[i]))
            return false;
    rampsFoundStill = true;
    rampTargetChangesSeen = changes;
    return true;
}

void SXSamplerDSP::stepRamps(int64_t time) {
    rampsFoundStill = false;
    for (auto& ramp : ramps) ramp.valueAtSample(time);
    stillInCore = std::all_of(std::begin(ramps), std::end(ramps), [](const auto& ramp) { return ramp.isStill(); });
    for (int i = 0; i < rampCount; ++i) valuesInCore[i] = ramps[i].getValue();
    sampler.setMasterVolume(ramps[masterVolume].getValue());
    sampler.setPitchOffset(ramps[pitchBend].getValue());
    sampler.setVibratoDepth(ramps[vibratoDepth].getValue());
    sampler.setVibratoFrequency(ramps[vibratoFrequency].getValue());
    sampler.setVoiceVibratoDepth(ramps[voiceVibratoDepth].getValue());
    sampler.setVoiceVibratoFrequency(ramps[voiceVibratoFrequency].getValue());
    sampler.setCutoffMultiple(ramps[filterCutoff].getValue());
    sampler.setCutoffEnvelopeStrength(ramps[filterStrength].getValue());
    sampler.setResonance(ramps[filterResonance].getValue());
    sampler.setPitchEnvelopeSemitones(ramps[pitchADSRSemitones].getValue());
    sampler.setGlideRate(ramps[glideRate].getValue());
}

void SXSamplerDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    voicesAfterProcess.known = false;
    if (outBufferListPtr == nullptr) return;
    const uint32_t bufferCount = outBufferListPtr->mNumberBuffers;
    if (bufferCount == 0) return;
    float* left = static_cast<float*>(outBufferListPtr->mBuffers[0].mData);
    // A one-channel list gets the scratch chunk as its second channel; nothing past the list is touched.
    float* right = bufferCount > 1 ? static_cast<float*>(outBufferListPtr->mBuffers[1].mData) : nullptr;
    if (sampler.hasNoVoice()) {
        processWithoutVoices(frameCount);
        return;
    }
    // Held once for the whole segment rather than entered again for every chunk. While a sample-data change
    // holds the core instead, only the ramps move.
    const SXCoreSampler::RenderSideScope scope(sampler);
    // Notes start between the segments this is called for: without a voice now, none sounds in this segment,
    // and only what runs on without voices (ramps, the sampler-wide vibrato) is stepped.
    const bool voiceless = !scope || !sampler.hasSoundingVoice(scope);
    // Once every ramp has come to its target, stepping them again in this segment would change nothing: a
    // target set meanwhile from another thread is taken over at the next segment's first step.
    bool rampsStill = rampsHeldInCore();
    for (uint32_t offset = 0; offset < frameCount; offset += kChunkSize) {
        const uint32_t t = bufferOffset + offset;
        // `now` is already the sample time of this segment's first frame.
        if (!rampsStill) {
            stepRamps(now + offset);
            rampsStill = stillInCore;
        }
        if (!scope) continue;
        if (voiceless) {
            sampler.renderWithoutVoices(scope);
            continue;
        }
        if (rampsStill && right) {
            // Nothing changes the core's settings for the rest of the segment: its chunks in one call.
            sampler.renderChunks(scope, frameCount - offset, left + t, right + t);
            break;
        }
        const uint32_t chunk = std::min(frameCount - offset, kChunkSize);
        float* outputs[2] = {left + t, right ? right + t : scratch};
        if (!right) std::fill_n(scratch, chunk, 0.0f);
        sampler.render(scope, bufferCount, chunk, outputs);
    }
    // What holdsNoSound asks after the render call, found while the core is held anyway.
    voicesAfterProcess.known = bool(scope);
    if (!scope) return;
    voicesAfterProcess.sounding = sampler.hasSoundingVoice(scope);
    voicesAfterProcess.audible = voicesAfterProcess.sounding && sampler.hasAudibleVoice(scope);
}

void SXSamplerDSP::processWithoutVoices(uint32_t frameCount) {
    // As the chunk loop of process does without a voice: the ramps step while one moves, the vibrato once a
    // chunk; once the ramps are still, the rest of the segment's chunks step the vibrato in one go.
    bool rampsStill = rampsHeldInCore();
    uint32_t offset = 0;
    for (; offset < frameCount && !rampsStill; offset += kChunkSize) {
        stepRamps(now + offset);
        rampsStill = stillInCore;
        sampler.restWithoutVoices(1);
    }
    if (offset < frameCount) sampler.restWithoutVoices((frameCount - offset + kChunkSize - 1) / kChunkSize);
}

}  // namespace SonorixCore

namespace {
SonorixCore::SXSamplerDSP& kernel(void* dsp) {
    return *static_cast<SonorixCore::SXSamplerDSP*>(static_cast<SXDSPBase*>(dsp));
}
}  // namespace

SXDSPBase* createSXSamplerDSP(int, double) { return new SonorixCore::SXSamplerDSP(); }
void doSXSamplerSetRenderCycleHold(void* dsp, const AURenderCycleHold* hold) {
    kernel(dsp).core().setRenderCycleHold(hold);
}
void doSXSamplerLoadData(void* dsp, SXSampleDataDescriptor* descriptor) { kernel(dsp).core().loadSampleData(*descriptor); }
void doSXSamplerLoadCompressedFile(void* dsp, SXSampleFileDescriptor* descriptor) {
    kernel(dsp).core().loadCompressedFile(*descriptor);
}
void doSXSamplerUnloadAllSamples(void* dsp) { kernel(dsp).core().unloadAllSamples(); }
void doSXSamplerSetNoteFrequency(void* dsp, int noteNumber, float noteFrequency) {
    kernel(dsp).core().setNoteFrequency(noteNumber, noteFrequency);
}
void doSXSamplerBuildSimpleKeyMap(void* dsp) { kernel(dsp).core().buildSimpleKeyMap(); }
void doSXSamplerBuildKeyMap(void* dsp) { kernel(dsp).core().buildKeyMap(); }
void doSXSamplerSetLoopThruRelease(void* dsp, bool value) {
    kernel(dsp).setParameter(SonorixCore::loopThruReleaseAddress, value ? 1.0f : 0.0f, false);
}
void doSXSamplerPlayNote(void* dsp, unsigned noteNumber, unsigned velocity, double pitchAdjustmentSemitones) {
    kernel(dsp).playNote(noteNumber, velocity, pitchAdjustmentSemitones);
}
void doSXSamplerStopNote(void* dsp, unsigned noteNumber, bool immediate) { kernel(dsp).stopNote(noteNumber, immediate); }
void doSXSamplerStopAllVoices(void* dsp) { kernel(dsp).stopAllVoices(); }
void doSXSamplerRestartVoices(void* dsp) { kernel(dsp).restartVoices(); }
void doSXSamplerSustainPedal(void* dsp, bool down) { kernel(dsp).sustainPedal(down); }
void doSXSamplerEndAllNotes(void* dsp, bool immediate) { kernel(dsp).endAllNotes(immediate); }
