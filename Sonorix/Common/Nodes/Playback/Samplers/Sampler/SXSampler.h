#pragma once

#include "AUParameterTree.h"
#include "SXAudioFile.h"
#include "SXPolyphonicNode.h"
#include "SXSampleDataDescriptor.h"
#include "SXSampleDescriptor.h"
#include "SXSampleFileDescriptor.h"
#include "SXSamplerAudioUnit.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>

// The initial values of a sampler, in the order the node takes them. Every value is the caller's to give.
struct SXSamplerParameters {
    double masterVolume, pitchBend, vibratoDepth, vibratoFrequency, voiceVibratoDepth, voiceVibratoFrequency,
        filterCutoff, filterStrength, filterResonance, attackDuration, holdDuration, decayDuration, sustainLevel,
        releaseHoldDuration, releaseDuration;
    bool restartVoiceLFO, filterEnable;
    double filterAttackDuration, filterDecayDuration, filterSustainLevel, filterReleaseDuration, pitchAttackDuration,
        pitchDecayDuration, pitchSustainLevel, pitchReleaseDuration, pitchADSRSemitones, glideRate;
    bool loopThruRelease, isMonophonic, isLegato, isOSC;
    double oscWidth;
    bool isVintageFilterADSR, isJunoFilter, isGlideOn;
    double userCutoff, keyATuning, keyTracking, filterEnvelopeVelocityScaling;
};

// The sampler node: one sampler unit in the engine, its 39 parameters as properties, sample loading, key maps
// and note calls, all passed straight to the unit's kernel on the caller's thread. Without a unit the node only
// stores property values and ignores every operation.
class SXSampler : public SXPolyphonicNode {
public:
    static AudioComponentDescription ComponentDescription();
    using SXAudioUnitType = SXSamplerAudioUnit;

    // Registers and instantiates the unit, then sends every initial value to its kernel immediately.
    static std::shared_ptr<SXSampler> make(const SXSamplerParameters& parameters);

    std::shared_ptr<SXSamplerAudioUnit> internalAU() const { return internalAU_; }
    void setInternalAU(std::shared_ptr<SXSamplerAudioUnit> unit) { internalAU_ = std::move(unit); }

    // Ramp duration (seconds): every write is sent.
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double value);

    // Ramped parameters, written into the unit's tree so the kernel glides to them.
#define SX_SAMPLER_TREE_PROPERTY(name, setter)                                 \
    double name() const { return name##_.load(std::memory_order_relaxed); } \
    void setter(double value);
    SX_SAMPLER_TREE_PROPERTY(masterVolume, setMasterVolume)
    SX_SAMPLER_TREE_PROPERTY(pitchBend, setPitchBend)
    SX_SAMPLER_TREE_PROPERTY(vibratoDepth, setVibratoDepth)
    SX_SAMPLER_TREE_PROPERTY(vibratoFrequency, setVibratoFrequency)
    SX_SAMPLER_TREE_PROPERTY(voiceVibratoDepth, setVoiceVibratoDepth)
    SX_SAMPLER_TREE_PROPERTY(voiceVibratoFrequency, setVoiceVibratoFrequency)
    SX_SAMPLER_TREE_PROPERTY(filterCutoff, setFilterCutoff)
    SX_SAMPLER_TREE_PROPERTY(filterStrength, setFilterStrength)
    SX_SAMPLER_TREE_PROPERTY(filterResonance, setFilterResonance)
    SX_SAMPLER_TREE_PROPERTY(glideRate, setGlideRate)
#undef SX_SAMPLER_TREE_PROPERTY

    // The others, sent through the unit's property of the same name.
#define SX_SAMPLER_UNIT_PROPERTY(type, name, setter)                         \
    type name() const { return name##_.load(std::memory_order_relaxed); } \
    void setter(type value);
    SX_SAMPLER_UNIT_PROPERTY(double, attackDuration, setAttackDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, holdDuration, setHoldDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, decayDuration, setDecayDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, sustainLevel, setSustainLevel)
    SX_SAMPLER_UNIT_PROPERTY(double, releaseHoldDuration, setReleaseHoldDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, releaseDuration, setReleaseDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, filterAttackDuration, setFilterAttackDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, filterDecayDuration, setFilterDecayDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, filterSustainLevel, setFilterSustainLevel)
    SX_SAMPLER_UNIT_PROPERTY(double, filterReleaseDuration, setFilterReleaseDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, pitchAttackDuration, setPitchAttackDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, pitchDecayDuration, setPitchDecayDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, pitchSustainLevel, setPitchSustainLevel)
    SX_SAMPLER_UNIT_PROPERTY(double, pitchReleaseDuration, setPitchReleaseDuration)
    SX_SAMPLER_UNIT_PROPERTY(double, pitchADSRSemitones, setPitchADSRSemitones)
    SX_SAMPLER_UNIT_PROPERTY(bool, restartVoiceLFO, setRestartVoiceLFO)
    SX_SAMPLER_UNIT_PROPERTY(bool, filterEnable, setFilterEnable)
    SX_SAMPLER_UNIT_PROPERTY(bool, loopThruRelease, setLoopThruRelease)
    SX_SAMPLER_UNIT_PROPERTY(bool, isMonophonic, setIsMonophonic)
    SX_SAMPLER_UNIT_PROPERTY(bool, isLegato, setIsLegato)
    SX_SAMPLER_UNIT_PROPERTY(bool, isOSC, setIsOSC)
    SX_SAMPLER_UNIT_PROPERTY(double, oscWidth, setOscWidth)
    SX_SAMPLER_UNIT_PROPERTY(bool, isVintageFilterADSR, setIsVintageFilterADSR)
    SX_SAMPLER_UNIT_PROPERTY(bool, isJunoFilter, setIsJunoFilter)
    SX_SAMPLER_UNIT_PROPERTY(bool, isGlideOn, setIsGlideOn)
    SX_SAMPLER_UNIT_PROPERTY(double, userCutoff, setUserCutoff)
    SX_SAMPLER_UNIT_PROPERTY(double, keyATuning, setKeyATuning)
    SX_SAMPLER_UNIT_PROPERTY(double, keyTrackingFraction, setKeyTrackingFraction)
    SX_SAMPLER_UNIT_PROPERTY(double, filterEnvelopeVelocityScaling, setFilterEnvelopeVelocityScaling)
#undef SX_SAMPLER_UNIT_PROPERTY

    // Loads every channel of the file, channel after channel; a file whose data or counts do not fit is
    // logged and skipped. Build the key map once every recording is loaded.
    virtual void loadSXAudioFile(const SXSampleDescriptor& sampleDescriptor, SXAudioFile& file);
    // A file's samples as the core holds them (channel after channel), for loading through loadRawSampleData
    // with sharedData set, by as many samplers as play the file; none (logged) where loadSXAudioFile would
    // skip the file.
    static std::shared_ptr<float[]> joinedChannels(SXAudioFile& file);
    virtual void stopAllVoices();
    virtual void restartVoices();
    virtual void loadRawSampleData(const SXSampleDataDescriptor& sampleDataDescriptor);
    virtual void loadCompressedSampleFile(const SXSampleFileDescriptor& sampleFileDescriptor);
    virtual void unloadAllSamples();
    virtual void setNoteFrequency(uint8_t noteNumber, double frequency);
    virtual void buildSimpleKeyMap();
    virtual void buildKeyMap();
    virtual void setLoop(bool thruRelease);
    // Cuts the note off; stop lets it release.
    virtual void silence(uint8_t noteNumber);
    virtual void sustainPedal(bool pedalDown);
    // A panic: every note ends (released, or cut off when immediate), held keys and the pedal are forgotten, and
    // later notes play. Safe on the render thread.
    virtual void endAllNotes(bool immediate);

    using SXPolyphonicNode::play;
    // The channel is not used.
    void play(uint8_t noteNumber, uint8_t velocity, uint8_t channel, double perNoteAdjustment) override;
    void stop(uint8_t noteNumber) override;

    std::shared_ptr<AUParameter> masterVolumeParameter, pitchBendParameter, vibratoDepthParameter,
        vibratoFrequencyParameter, voiceVibratoDepthParameter, voiceVibratoFrequencyParameter, filterCutoffParameter,
        filterStrengthParameter, filterResonanceParameter, glideRateParameter;

private:
    // Lets tests watch the initial sends, and build a node whose instantiation went wrong.
    friend struct SXSamplerTestAccess;

    SXSampler() = default;
    void adopt(const SXSamplerParameters& p);
    // The instantiation's callback: the unit becomes the node's platform node, and its internalAU when it is a
    // sampler unit. Logs when the node is gone.
    static void instantiated(const std::weak_ptr<SXSampler>& weak, const std::shared_ptr<AVAudioUnit>& avAudioUnit);
    // Looks up the ramped parameters and sends every initial value; without a unit or tree, only logs.
    void setUpUnit();
    static constexpr std::size_t kInitialValueCount = 39;
    std::array<std::pair<AUParameterAddress, float>, kInitialValueCount> initialValues() const;
    void sendInitialValues();
    void *kernel() const;
    void setTreeProperty(std::atomic<double>& stored, double value, const std::shared_ptr<AUParameter>& parameter,
                         void (SXSamplerAudioUnit::*unitSetter)(double));
    template <typename T>
    void setUnitProperty(std::atomic<T>& stored, T value, void (SXSamplerAudioUnit::*unitSetter)(double));

    std::shared_ptr<SXSamplerAudioUnit> internalAU_;
    // The stored values are set from whatever thread changes a parameter (a host's render thread among them)
    // and read from others, so each is atomic; they are independent, relaxed order is enough.
    std::atomic<double> rampDuration_{0};
    std::atomic<double> masterVolume_{0};
    std::atomic<double> pitchBend_{0};
    std::atomic<double> vibratoDepth_{0};
    std::atomic<double> vibratoFrequency_{0};
    std::atomic<double> voiceVibratoDepth_{0};
    std::atomic<double> voiceVibratoFrequency_{0};
    std::atomic<double> filterCutoff_{0};
    std::atomic<double> filterStrength_{0};
    std::atomic<double> filterResonance_{0};
    std::atomic<double> glideRate_{0};
    std::atomic<double> attackDuration_{0};
    std::atomic<double> holdDuration_{0};
    std::atomic<double> decayDuration_{0};
    std::atomic<double> sustainLevel_{0};
    std::atomic<double> releaseHoldDuration_{0};
    std::atomic<double> releaseDuration_{0};
    std::atomic<double> filterAttackDuration_{0};
    std::atomic<double> filterDecayDuration_{0};
    std::atomic<double> filterSustainLevel_{0};
    std::atomic<double> filterReleaseDuration_{0};
    std::atomic<double> pitchAttackDuration_{0};
    std::atomic<double> pitchDecayDuration_{0};
    std::atomic<double> pitchSustainLevel_{0};
    std::atomic<double> pitchReleaseDuration_{0};
    std::atomic<double> pitchADSRSemitones_{0};
    std::atomic<bool> restartVoiceLFO_{false};
    std::atomic<bool> filterEnable_{false};
    std::atomic<bool> loopThruRelease_{false};
    std::atomic<bool> isMonophonic_{false};
    std::atomic<bool> isLegato_{false};
    std::atomic<bool> isOSC_{false};
    std::atomic<double> oscWidth_{0};
    std::atomic<bool> isVintageFilterADSR_{false};
    std::atomic<bool> isJunoFilter_{false};
    std::atomic<bool> isGlideOn_{false};
    std::atomic<double> userCutoff_{0};
    std::atomic<double> keyATuning_{0};
    std::atomic<double> keyTrackingFraction_{0};
    std::atomic<double> filterEnvelopeVelocityScaling_{0};
};
