#pragma once

#include "SXAUv3ExtensionAudioUnit.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// A small polyphonic sine instrument on the extension base, shaped like the real instrument for the plug-in
// wrapper's tests: two parameters ("gain" 0…1 at address 0, "tune" −24…24 semitones at address 1), three
// factory presets, and a full state whose preset is selected at once while its parameter values are
// applied a moment later on the main queue.
class TestSynthAudioUnit : public SXAUv3ExtensionAudioUnit {
public:
    enum Address : AUParameterAddress { gainAddress = 0, tuneAddress = 1 };
    static constexpr double kRestoreDelay = 0.2;

    static AudioComponentDescription description();  // aumu/tsyn/Test
    static std::shared_ptr<TestSynthAudioUnit> make();

    TestSynthAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);

    void allocateRenderResources() override;
    bool canProcessInPlace() const override { return true; }
    std::vector<std::shared_ptr<AUAudioUnitPreset>> factoryPresets() const override;
    std::shared_ptr<AUAudioUnitPreset> currentPreset() const override;
    void setCurrentPreset(std::shared_ptr<AUAudioUnitPreset> preset) override;
    nlohmann::json fullState() const override;
    void setFullState(const nlohmann::json& state) override;

    // The frequency a note sounds at with the current tuning.
    double frequencyOfNote(int note) const;

private:
    struct Voice {
        int note = -1;
        double phase = 0;
        float level = 0;
        float target = 0;
    };
    struct Preset {
        int64_t number;
        const char* name;
        float gain;
        float tune;
    };
    static const std::array<Preset, 3>& presets();

    OSStatus renderCycle(const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, AudioBufferList* output,
                    const AURenderEvent* events);
    void renderSegment(AudioBufferList* output, AUAudioFrameCount from, AUAudioFrameCount to);
    void handleEvent(const AURenderEvent& event);
    void noteOn(int note, int velocity);
    void noteOff(int note);
    float safeValue(const AUParameter& parameter, float& lastGood) const;

    std::shared_ptr<AUParameter> gain_, tune_;
    std::array<Voice, 8> voices_{};
    double sampleRate_ = 44100;
    float envelopeStep_ = 0.005f;
    float lastGain_ = 0.5f, lastTune_ = 0;

    mutable std::mutex presetMutex_;
    std::shared_ptr<AUAudioUnitPreset> currentPreset_;
};
