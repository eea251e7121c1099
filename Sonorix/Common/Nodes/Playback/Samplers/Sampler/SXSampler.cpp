/*
 * Controls a sampler audio unit through atomically stored settings and hands notes and sample data
 * to its kernel. make stores the starting parameters, registers and instantiates the component,
 * then looks up the tree parameters and sends the stored values. A later setter sends a changed
 * value, through a tree parameter or the unit's own setter, and then stores it. Sample files are
 * checked and joined into one block before loading. Note, voice and key map calls go straight to
 * the kernel and do nothing while there is no unit.
 */
#include "SXSampler.h"

#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "SXAudioUnitInstantiation.h"
#include "SXComponent.h"
#include "SXLog.h"
#include "SXSamplerDSP.h"
#include "SXSettings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

AudioComponentDescription SXSampler::ComponentDescription() {
    // Built on the first call and returned by copy from then on. The type code aumu marks a music
    // device among audio units.
    static const AudioComponentDescription description{fourCC("aumu"), fourCC("SXss"), fourCC("Snrx"), 2, 0};
    return description;
}

std::shared_ptr<SXSampler> SXSampler::make(const SXSamplerParameters& parameters) {
    std::shared_ptr<SXSampler> sampler(new SXSampler());
    // The parameters are stored before there is a unit; adopt sends nothing itself, and setUpUnit
    // sends them at the end.
    sampler->adopt(parameters);
    sampler->rampDuration_.store(SXSettings::rampDuration(), std::memory_order_relaxed);
    // Registration comes before instantiation, which finds the component by its description.
    registerComponent<SXSampler>();
    // The callback holds a weak pointer, so a pending instantiation does not keep the sampler
    // alive.
    std::weak_ptr<SXSampler> weak = sampler;
    SXAudioUnitInstantiation::instantiate(ComponentDescription(),
                                          [weak](std::shared_ptr<AVAudioUnit> unit) { instantiated(weak, unit); });
    // Depends on internalAU_, which the callback sets. If that is still empty, setUpUnit logs and
    // returns without sending the values.
    sampler->setUpUnit();
    return sampler;
}

void SXSampler::instantiated(const std::weak_ptr<SXSampler>& weak, const std::shared_ptr<AVAudioUnit>& avAudioUnit) {
    auto self = weak.lock();
    if (!self) {
        SXLog("Error: self is nil");
        return;
    }
    self->setAvAudioUnit(avAudioUnit);
    self->setAvAudioNode(avAudioUnit);
    // The cast gives null for a unit of another class. The sampler then still stores its settings,
    // but no call reaches a kernel.
    self->internalAU_ = std::dynamic_pointer_cast<SXSamplerAudioUnit>(avAudioUnit->auAudioUnit());
}

void SXSampler::setUpUnit() {
    auto tree = internalAU_ ? internalAU_->parameterTree() : nullptr;
    if (!tree) {
        SXLog("Parameter Tree Failed");
        return;
    }
    // setTreeProperty goes through these handles once the unit is set up, so the ten keys match
    // the SX_TREE_SETTER list below. A setting added there needs its lookup here.
    masterVolumeParameter = parameterForKey(*tree, "masterVolume");
    pitchBendParameter = parameterForKey(*tree, "pitchBend");
    vibratoDepthParameter = parameterForKey(*tree, "vibratoDepth");
    vibratoFrequencyParameter = parameterForKey(*tree, "vibratoFrequency");
    voiceVibratoDepthParameter = parameterForKey(*tree, "voiceVibratoDepth");
    voiceVibratoFrequencyParameter = parameterForKey(*tree, "voiceVibratoFrequency");
    filterCutoffParameter = parameterForKey(*tree, "filterCutoff");
    filterStrengthParameter = parameterForKey(*tree, "filterStrength");
    filterResonanceParameter = parameterForKey(*tree, "filterResonance");
    glideRateParameter = parameterForKey(*tree, "glideRate");
    sendInitialValues();
}

void SXSampler::adopt(const SXSamplerParameters& p) {
    // Relaxed order is enough because the values do not depend on one another: a reader gets a
    // whole value, though it may see old and new settings side by side during the copy. A new
    // parameter needs a store here and an entry in initialValues.
    masterVolume_.store(p.masterVolume, std::memory_order_relaxed);
    pitchBend_.store(p.pitchBend, std::memory_order_relaxed);
    vibratoDepth_.store(p.vibratoDepth, std::memory_order_relaxed);
    vibratoFrequency_.store(p.vibratoFrequency, std::memory_order_relaxed);
    voiceVibratoDepth_.store(p.voiceVibratoDepth, std::memory_order_relaxed);
    voiceVibratoFrequency_.store(p.voiceVibratoFrequency, std::memory_order_relaxed);
    filterCutoff_.store(p.filterCutoff, std::memory_order_relaxed);
    filterStrength_.store(p.filterStrength, std::memory_order_relaxed);
    filterResonance_.store(p.filterResonance, std::memory_order_relaxed);
    attackDuration_.store(p.attackDuration, std::memory_order_relaxed);
    holdDuration_.store(p.holdDuration, std::memory_order_relaxed);
    decayDuration_.store(p.decayDuration, std::memory_order_relaxed);
    sustainLevel_.store(p.sustainLevel, std::memory_order_relaxed);
    releaseHoldDuration_.store(p.releaseHoldDuration, std::memory_order_relaxed);
    releaseDuration_.store(p.releaseDuration, std::memory_order_relaxed);
    restartVoiceLFO_.store(p.restartVoiceLFO, std::memory_order_relaxed);
    filterEnable_.store(p.filterEnable, std::memory_order_relaxed);
    filterAttackDuration_.store(p.filterAttackDuration, std::memory_order_relaxed);
    filterDecayDuration_.store(p.filterDecayDuration, std::memory_order_relaxed);
    filterSustainLevel_.store(p.filterSustainLevel, std::memory_order_relaxed);
    filterReleaseDuration_.store(p.filterReleaseDuration, std::memory_order_relaxed);
    pitchAttackDuration_.store(p.pitchAttackDuration, std::memory_order_relaxed);
    pitchDecayDuration_.store(p.pitchDecayDuration, std::memory_order_relaxed);
    pitchSustainLevel_.store(p.pitchSustainLevel, std::memory_order_relaxed);
    pitchReleaseDuration_.store(p.pitchReleaseDuration, std::memory_order_relaxed);
    pitchADSRSemitones_.store(p.pitchADSRSemitones, std::memory_order_relaxed);
    glideRate_.store(p.glideRate, std::memory_order_relaxed);
    loopThruRelease_.store(p.loopThruRelease, std::memory_order_relaxed);
    isMonophonic_.store(p.isMonophonic, std::memory_order_relaxed);
    isLegato_.store(p.isLegato, std::memory_order_relaxed);
    isOSC_.store(p.isOSC, std::memory_order_relaxed);
    oscWidth_.store(p.oscWidth, std::memory_order_relaxed);
    isVintageFilterADSR_.store(p.isVintageFilterADSR, std::memory_order_relaxed);
    isJunoFilter_.store(p.isJunoFilter, std::memory_order_relaxed);
    isGlideOn_.store(p.isGlideOn, std::memory_order_relaxed);
    userCutoff_.store(p.userCutoff, std::memory_order_relaxed);
    keyATuning_.store(p.keyATuning, std::memory_order_relaxed);
    keyTrackingFraction_.store(p.keyTracking, std::memory_order_relaxed);
    filterEnvelopeVelocityScaling_.store(p.filterEnvelopeVelocityScaling, std::memory_order_relaxed);
}

std::array<std::pair<AUParameterAddress, float>, SXSampler::kInitialValueCount> SXSampler::initialValues() const {
    // The unit takes floats, so switches travel as 1 or 0.
    auto flag = [](bool b) { return b ? 1.0f : 0.0f; };
    // The unit's own initial values are already in the kernel; these replace them, in this order.
    return {{
        {0, masterVolume_}, {1, pitchBend_}, {2, vibratoDepth_}, {3, vibratoFrequency_}, {4, voiceVibratoDepth_},
        {5, voiceVibratoFrequency_}, {6, filterCutoff_}, {7, filterStrength_}, {8, filterResonance_},
        {10, attackDuration_}, {11, holdDuration_}, {12, decayDuration_}, {13, sustainLevel_},
        {14, releaseHoldDuration_}, {15, releaseDuration_}, {16, filterAttackDuration_}, {17, filterDecayDuration_},
        {18, filterSustainLevel_}, {19, filterReleaseDuration_}, {20, flag(filterEnable_)},
        {21, flag(restartVoiceLFO_)}, {22, pitchAttackDuration_}, {23, pitchDecayDuration_},
        {24, pitchSustainLevel_}, {25, pitchReleaseDuration_}, {26, pitchADSRSemitones_}, {9, glideRate_},
        {27, flag(loopThruRelease_)}, {28, flag(isMonophonic_)}, {29, flag(isLegato_)}, {37, keyTrackingFraction_},
        {38, filterEnvelopeVelocityScaling_}, {30, flag(isOSC_)}, {31, oscWidth_}, {32, flag(isVintageFilterADSR_)},
        {33, flag(isJunoFilter_)}, {34, flag(isGlideOn_)}, {35, userCutoff_}, {36, keyATuning_},
    }};
}

void SXSampler::sendInitialValues() {
    for (auto [address, value] : initialValues()) {
        // Values go out by address without the comparison the setters make, so one that equals the
        // stored value still reaches the unit.
        if (!internalAU_) return;
        internalAU_->setParameterImmediatelyWithAddress(address, value);
    }
}

// The kernel functions take an untyped pointer. It is null without a unit, which is why the
// callers below test internalAU_ first.
void* SXSampler::kernel() const { return internalAU_ ? static_cast<void*>(internalAU_->dsp()) : nullptr; }

// A value that is not a finite number changes nothing: the kernel would carry it into every voice.
void SXSampler::setRampDuration(double value) {
    if (!std::isfinite(value)) return;
    if (internalAU_) internalAU_->setRampDuration(value);
    rampDuration_.store(value, std::memory_order_relaxed);
}

void SXSampler::setTreeProperty(std::atomic<double>& stored, double value,
                                const std::shared_ptr<AUParameter>& parameter,
                                void (SXSamplerAudioUnit::*unitSetter)(double)) {
    // NaN compares unequal even to itself, so without this test it would pass the change check
    // below on each call.
    if (!std::isfinite(value)) return;
    // One load and one store: a second writer racing this one may send the same value twice, which is harmless.
    if (value != stored.load(std::memory_order_relaxed) && internalAU_) {
        // A unit that is set up gets the value through its tree parameter, rounded to float;
        // before that its own setter takes it. With no parameter found, nothing is sent, but the
        // value is still stored.
        if (internalAU_->isSetUp()) {
            if (parameter) parameter->setValue(float(value));
        } else {
            (internalAU_.get()->*unitSetter)(value);
        }
    }
    // Stored after the comparison, which needs the old value. It is kept without a unit too, so
    // setUpUnit can send it later.
    stored.store(value, std::memory_order_relaxed);
}

template <typename T>
void SXSampler::setUnitProperty(std::atomic<T>& stored, T value, void (SXSamplerAudioUnit::*unitSetter)(double)) {
    // A bool passes this test in either state; it matters for the double settings.
    if (!std::isfinite(double(value))) return;
    // The same change check as for the tree settings, but with one route: the unit's setter, which
    // takes a double, so true arrives as 1.0. Setting the stored value again sends nothing.
    if (value != stored.load(std::memory_order_relaxed) && internalAU_)
        (internalAU_.get()->*unitSetter)(double(value));
    stored.store(value, std::memory_order_relaxed);
}

// Pastes the member names together: pitchBend with setPitchBend defines a setter that works on
// pitchBend_ and pitchBendParameter and falls back on the unit's setPitchBend. The names in the
// class and in the unit must therefore follow this pattern, or the line does not compile.
#define SX_TREE_SETTER(name, setter)                                                      \
    void SXSampler::setter(double value) {                                                \
        setTreeProperty(name##_, value, name##Parameter, &SXSamplerAudioUnit::setter);    \
    }
// These settings have a tree parameter; the list after it covers those sent through the unit's
// setter alone.
SX_TREE_SETTER(masterVolume, setMasterVolume)
SX_TREE_SETTER(pitchBend, setPitchBend)
SX_TREE_SETTER(vibratoDepth, setVibratoDepth)
SX_TREE_SETTER(vibratoFrequency, setVibratoFrequency)
SX_TREE_SETTER(voiceVibratoDepth, setVoiceVibratoDepth)
SX_TREE_SETTER(voiceVibratoFrequency, setVoiceVibratoFrequency)
SX_TREE_SETTER(filterCutoff, setFilterCutoff)
SX_TREE_SETTER(filterStrength, setFilterStrength)
SX_TREE_SETTER(filterResonance, setFilterResonance)
SX_TREE_SETTER(glideRate, setGlideRate)
#undef SX_TREE_SETTER

#define SX_UNIT_SETTER(type, name, setter) \
    void SXSampler::setter(type value) { setUnitProperty<type>(name##_, value, &SXSamplerAudioUnit::setter); }
SX_UNIT_SETTER(double, attackDuration, setAttackDuration)
SX_UNIT_SETTER(double, holdDuration, setHoldDuration)
SX_UNIT_SETTER(double, decayDuration, setDecayDuration)
SX_UNIT_SETTER(double, sustainLevel, setSustainLevel)
SX_UNIT_SETTER(double, releaseHoldDuration, setReleaseHoldDuration)
SX_UNIT_SETTER(double, releaseDuration, setReleaseDuration)
SX_UNIT_SETTER(double, filterAttackDuration, setFilterAttackDuration)
SX_UNIT_SETTER(double, filterDecayDuration, setFilterDecayDuration)
SX_UNIT_SETTER(double, filterSustainLevel, setFilterSustainLevel)
SX_UNIT_SETTER(double, filterReleaseDuration, setFilterReleaseDuration)
SX_UNIT_SETTER(double, pitchAttackDuration, setPitchAttackDuration)
SX_UNIT_SETTER(double, pitchDecayDuration, setPitchDecayDuration)
SX_UNIT_SETTER(double, pitchSustainLevel, setPitchSustainLevel)
SX_UNIT_SETTER(double, pitchReleaseDuration, setPitchReleaseDuration)
SX_UNIT_SETTER(double, pitchADSRSemitones, setPitchADSRSemitones)
SX_UNIT_SETTER(bool, restartVoiceLFO, setRestartVoiceLFO)
SX_UNIT_SETTER(bool, filterEnable, setFilterEnable)
SX_UNIT_SETTER(bool, loopThruRelease, setLoopThruRelease)
SX_UNIT_SETTER(bool, isMonophonic, setIsMonophonic)
SX_UNIT_SETTER(bool, isLegato, setIsLegato)
SX_UNIT_SETTER(bool, isOSC, setIsOSC)
SX_UNIT_SETTER(double, oscWidth, setOscWidth)
SX_UNIT_SETTER(bool, isVintageFilterADSR, setIsVintageFilterADSR)
SX_UNIT_SETTER(bool, isJunoFilter, setIsJunoFilter)
SX_UNIT_SETTER(bool, isGlideOn, setIsGlideOn)
SX_UNIT_SETTER(double, userCutoff, setUserCutoff)
SX_UNIT_SETTER(double, keyATuning, setKeyATuning)
SX_UNIT_SETTER(double, keyTrackingFraction, setKeyTrackingFraction)
SX_UNIT_SETTER(double, filterEnvelopeVelocityScaling, setFilterEnvelopeVelocityScaling)
#undef SX_UNIT_SETTER

std::shared_ptr<float[]> SXSampler::joinedChannels(SXAudioFile& file) {
    // Copies the separate channels into one block, channel after channel, and returns null with a
    // log line if the file's counts and data do not fit together.
    const int64_t frames = file.samplesCount();
    const uint32_t channels = file.channelCount();
    const auto& channelData = file.floatChannelData();
    // The file is outside input: its counts must describe the data it gave, and fit the core's record.
    if (!channelData) {
        SXLog("Sample file gave no float channel data; nothing loaded");
        return nullptr;
    }
    // The loaded record holds both counts as int32_t, and their product is held to the same limit
    // of 2147483647. Two channels of 1200000000 frames fit one by one but make 2400000000 samples,
    // so they are refused. The product cannot overflow 64 bits, since both factors have been
    // bounded by then.
    if (frames <= 0 || frames > std::numeric_limits<int32_t>::max() || channels == 0 ||
        channels > uint32_t(std::numeric_limits<int32_t>::max()) || channelData->size() < channels ||
        uint64_t(frames) * channels > uint64_t(std::numeric_limits<int32_t>::max())) {
        SXLog("Sample file has unusable frame or channel counts; nothing loaded");
        return nullptr;
    }
    // The channels are separate arrays and may differ in length; a short one would make the copy
    // below read past its end.
    for (uint32_t c = 0; c < channels; ++c) {
        if ((*channelData)[c].size() < size_t(frames)) {
            SXLog("Sample file has fewer frames than it reports; nothing loaded");
            return nullptr;
        }
    }
    // The nothrow form gives null for a block that cannot be had, so a very large file ends in a
    // log line. The floats start uninitialised, and the copy below fills the whole block.
    std::shared_ptr<float[]> joined(new (std::nothrow) float[size_t(frames) * channels]);
    if (!joined) {
        SXLog("No memory for the sample file's data; nothing loaded");
        return nullptr;
    }
    // Channel c starts at c * frames. With two channels of three frames, the first takes places 0
    // to 2 and the second 3 to 5.
    for (uint32_t c = 0; c < channels; ++c)
        std::copy_n((*channelData)[c].begin(), frames, joined.get() + size_t(c) * size_t(frames));
    return joined;
}

void SXSampler::loadSXAudioFile(const SXSampleDescriptor& sampleDescriptor, SXAudioFile& file) {
    auto joined = joinedChannels(file);
    // An unusable file has already been logged by joinedChannels; a sampler without a unit returns
    // silently.
    if (!joined || !internalAU_) return;
    // The block is passed twice: as a raw pointer to the samples and as the shared owner, so a
    // descriptor that holds the owner keeps the memory alive after this method returns.
    SXSampleDataDescriptor data{sampleDescriptor, float(file.sampleRate()), false, int32_t(file.channelCount()),
                                int32_t(file.samplesCount()), joined.get(), joined};
    // The descriptor is a local, so its address is valid just for the length of this call.
    doSXSamplerLoadData(kernel(), &data);
}

void SXSampler::stopAllVoices() {
    if (internalAU_) doSXSamplerStopAllVoices(kernel());
}
void SXSampler::restartVoices() {
    if (internalAU_) doSXSamplerRestartVoices(kernel());
}
void SXSampler::loadRawSampleData(const SXSampleDataDescriptor& sampleDataDescriptor) {
    if (!internalAU_) return;
    // Working on a copy leaves the caller's descriptor unchanged. It copies the descriptor's
    // pointer, not the samples behind it.
    SXSampleDataDescriptor copy = sampleDataDescriptor;
    doSXSamplerLoadData(kernel(), &copy);
}
void SXSampler::loadCompressedSampleFile(const SXSampleFileDescriptor& sampleFileDescriptor) {
    if (!internalAU_) return;
    SXSampleFileDescriptor copy = sampleFileDescriptor;
    doSXSamplerLoadCompressedFile(kernel(), &copy);
}
void SXSampler::unloadAllSamples() {
    if (internalAU_) doSXSamplerUnloadAllSamples(kernel());
}
void SXSampler::setNoteFrequency(uint8_t noteNumber, double frequency) {
    // The frequency is narrowed from double to float here.
    if (internalAU_) doSXSamplerSetNoteFrequency(kernel(), int32_t(noteNumber), float(frequency));
}
void SXSampler::buildSimpleKeyMap() {
    if (internalAU_) doSXSamplerBuildSimpleKeyMap(kernel());
}
void SXSampler::buildKeyMap() {
    if (internalAU_) doSXSamplerBuildKeyMap(kernel());
}
void SXSampler::setLoop(bool thruRelease) {
    if (internalAU_) doSXSamplerSetLoopThruRelease(kernel(), thruRelease);
}
void SXSampler::play(uint8_t noteNumber, uint8_t velocity, uint8_t, double perNoteAdjustment) {
    // The unnamed third argument is accepted but does not reach the kernel.
    if (internalAU_) doSXSamplerPlayNote(kernel(), noteNumber, velocity, perNoteAdjustment);
}
void SXSampler::stop(uint8_t noteNumber) {
    // stop and silence make the same kernel call and differ in the last flag: false here, true for
    // silence.
    if (internalAU_) doSXSamplerStopNote(kernel(), noteNumber, false);
}
void SXSampler::silence(uint8_t noteNumber) {
    if (internalAU_) doSXSamplerStopNote(kernel(), noteNumber, true);
}
void SXSampler::sustainPedal(bool pedalDown) {
    if (internalAU_) doSXSamplerSustainPedal(kernel(), pedalDown);
}
void SXSampler::endAllNotes(bool immediate) {
    // immediate is passed on as given, for the kernel to act on.
    if (internalAU_) doSXSamplerEndAllNotes(kernel(), immediate);
}
