#pragma once

#include "SXGeneratorAudioUnitBase.h"
#include "SXSampleDataDescriptor.h"
#include "SXSampleFileDescriptor.h"

#include <atomic>
#include <cstdint>

// The in-process unit that carries the sampler kernel: a tree of 39 parameters, one property per kernel
// address (40, the ramp duration having no tree parameter) and operations forwarded to the kernel's bridge.
// The kernel adds its voices into the output, so the base clears the buffers before every render.
class SXSamplerAudioUnit : public SXGeneratorAudioUnitBase {
public:
    SXSamplerAudioUnit(const AudioComponentDescription& componentDescription, AudioComponentInstantiationOptions options);

    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }
    bool shouldClearOutputBuffer() const override { return true; }
    // The voices add into cleared buffers, so a sampler whose voices play on under a master volume of 0 gives
    // +0 throughout: marked silent, a mixer leaves it out.
    bool marksZeroOutputSilent() override { return true; }

    // Properties: writing stores the value and sends it to its kernel address (not immediately).
#define SX_SAMPLER_PROPERTY(name, setter, address)                                          \
    double name() const { return name##_.load(std::memory_order_relaxed); }                 \
    void setter(double value) {                                                             \
        name##_.store(value, std::memory_order_relaxed);                                    \
        setParameterWithAddress(address, float(value));                                     \
    }
    SX_SAMPLER_PROPERTY(masterVolume, setMasterVolume, 0)
    SX_SAMPLER_PROPERTY(pitchBend, setPitchBend, 1)
    SX_SAMPLER_PROPERTY(vibratoDepth, setVibratoDepth, 2)
    SX_SAMPLER_PROPERTY(vibratoFrequency, setVibratoFrequency, 3)
    SX_SAMPLER_PROPERTY(voiceVibratoDepth, setVoiceVibratoDepth, 4)
    SX_SAMPLER_PROPERTY(voiceVibratoFrequency, setVoiceVibratoFrequency, 5)
    SX_SAMPLER_PROPERTY(filterCutoff, setFilterCutoff, 6)
    SX_SAMPLER_PROPERTY(filterStrength, setFilterStrength, 7)
    SX_SAMPLER_PROPERTY(filterResonance, setFilterResonance, 8)
    SX_SAMPLER_PROPERTY(glideRate, setGlideRate, 9)
    SX_SAMPLER_PROPERTY(rampDuration, setRampDuration, 39)
    SX_SAMPLER_PROPERTY(attackDuration, setAttackDuration, 10)
    SX_SAMPLER_PROPERTY(holdDuration, setHoldDuration, 11)
    SX_SAMPLER_PROPERTY(decayDuration, setDecayDuration, 12)
    SX_SAMPLER_PROPERTY(sustainLevel, setSustainLevel, 13)
    SX_SAMPLER_PROPERTY(releaseHoldDuration, setReleaseHoldDuration, 14)
    SX_SAMPLER_PROPERTY(releaseDuration, setReleaseDuration, 15)
    SX_SAMPLER_PROPERTY(filterAttackDuration, setFilterAttackDuration, 16)
    SX_SAMPLER_PROPERTY(filterDecayDuration, setFilterDecayDuration, 17)
    SX_SAMPLER_PROPERTY(filterSustainLevel, setFilterSustainLevel, 18)
    SX_SAMPLER_PROPERTY(filterReleaseDuration, setFilterReleaseDuration, 19)
    SX_SAMPLER_PROPERTY(pitchAttackDuration, setPitchAttackDuration, 22)
    SX_SAMPLER_PROPERTY(pitchDecayDuration, setPitchDecayDuration, 23)
    SX_SAMPLER_PROPERTY(pitchSustainLevel, setPitchSustainLevel, 24)
    SX_SAMPLER_PROPERTY(pitchReleaseDuration, setPitchReleaseDuration, 25)
    SX_SAMPLER_PROPERTY(pitchADSRSemitones, setPitchADSRSemitones, 26)
    SX_SAMPLER_PROPERTY(restartVoiceLFO, setRestartVoiceLFO, 21)
    SX_SAMPLER_PROPERTY(filterEnable, setFilterEnable, 20)
    SX_SAMPLER_PROPERTY(loopThruRelease, setLoopThruRelease, 27)
    SX_SAMPLER_PROPERTY(isMonophonic, setIsMonophonic, 28)
    SX_SAMPLER_PROPERTY(isLegato, setIsLegato, 29)
    SX_SAMPLER_PROPERTY(isOSC, setIsOSC, 30)
    SX_SAMPLER_PROPERTY(oscWidth, setOscWidth, 31)
    SX_SAMPLER_PROPERTY(isVintageFilterADSR, setIsVintageFilterADSR, 32)
    SX_SAMPLER_PROPERTY(isJunoFilter, setIsJunoFilter, 33)
    SX_SAMPLER_PROPERTY(isGlideOn, setIsGlideOn, 34)
    SX_SAMPLER_PROPERTY(userCutoff, setUserCutoff, 35)
    SX_SAMPLER_PROPERTY(keyATuning, setKeyATuning, 36)
    SX_SAMPLER_PROPERTY(keyTrackingFraction, setKeyTrackingFraction, 37)
    SX_SAMPLER_PROPERTY(filterEnvelopeVelocityScaling, setFilterEnvelopeVelocityScaling, 38)
#undef SX_SAMPLER_PROPERTY

    // Forwarded to the kernel on the caller's thread.
    void stopAllVoices();
    void restartVoices();
    void loadSampleData(SXSampleDataDescriptor sampleDataDescriptor);
    void loadCompressedSampleFile(SXSampleFileDescriptor sampleFileDescriptor);
    void unloadAllSamples();
    void setNoteFrequency(int32_t noteNumber, float noteFrequency);
    void buildSimpleKeyMap();
    void buildKeyMap();
    void setLoop(bool thruRelease);
    void playNote(uint8_t noteNumber, uint8_t velocity, double perNoteAdjustment);
    void stopNote(uint8_t noteNumber, bool immediate);
    void sustainPedal(bool down);

protected:
    // The kernel's core is rendered in the unit's cycles: its sample-data changes wait out the same hold.
    void renderCycleHoldChanged(const AURenderCycleHold* hold) override;

private:
    // Written from whatever thread sets a value, read from others.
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
    std::atomic<double> rampDuration_{0};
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
    std::atomic<double> restartVoiceLFO_{0};
    std::atomic<double> filterEnable_{0};
    std::atomic<double> loopThruRelease_{0};
    std::atomic<double> isMonophonic_{0};
    std::atomic<double> isLegato_{0};
    std::atomic<double> isOSC_{0};
    std::atomic<double> oscWidth_{0};
    std::atomic<double> isVintageFilterADSR_{0};
    std::atomic<double> isJunoFilter_{0};
    std::atomic<double> isGlideOn_{0};
    std::atomic<double> userCutoff_{0};
    std::atomic<double> keyATuning_{0};
    std::atomic<double> keyTrackingFraction_{0};
    std::atomic<double> filterEnvelopeVelocityScaling_{0};
};
