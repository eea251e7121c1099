#pragma once

#include "AUWrapper.h"
#include "AVAudioUnit.h"
#include "SXInput.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// The platform's resonant low-pass unit with a dry/wet crossfade around it:
//   input(s) → inputMixer → inputGain (1 - mix) → mixer            (dry)
//   inputMixer → effectGain (mix) → low-pass unit → mixer          (wet)
// Every value goes straight to the platform unit, without a ramp. Stopping bypasses (mix 0), it does not mute.
// "cutoffFrequency", "resonance", "dryWetMix" and "isStarted" are published by key.
class SXLowPassFilter : public SXNode, public SXInput, public SXToggleable {
public:
    static AudioComponentDescription ComponentDescription();

    // The values are written to the unit as given, without clamping here.
    SXLowPassFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double resonance);
    static std::shared_ptr<SXLowPassFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                 double cutoffFrequency = 6900, double resonance = 0);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Connections to the filter land on the input mixer.
    std::shared_ptr<AVAudioNode> inputNode() const override { return inputMixer_->avAudioNode(); }

    const AUWrapper& au() const { return au_; }
    const std::shared_ptr<SXMixer>& mixer() const { return mixer_; }
    const std::shared_ptr<SXMixer>& inputGain() const { return inputGain_; }
    const std::shared_ptr<SXMixer>& effectGain() const { return effectGain_; }
    const std::shared_ptr<SXMixer>& inputMixer() const { return inputMixer_; }
    const std::shared_ptr<AVAudioUnitEffect>& internalEffect() const { return internalEffect_; }

    // Hz, clamped to 10 ... 22050.
    double cutoffFrequency() const { return cutoffFrequency_.load(std::memory_order_relaxed); }
    void setCutoffFrequency(double hertz);
    // dB, clamped to -20 ... 40.
    double resonance() const { return resonance_.load(std::memory_order_relaxed); }
    void setResonance(double dB);
    // 0 only the input, 1 only the filtered signal; clamped to 0 ... 1.
    double dryWetMix() const { return dryWetMix_.load(std::memory_order_relaxed); }
    void setDryWetMix(double mix);
    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    void start() override;
    void stop() override;

    // Stops, then takes the inner mixers and the unit out of the engine. A second call finds nothing attached
    // and does nothing.
    void detach() override;

private:
    AUWrapper au_;
    std::shared_ptr<SXMixer> mixer_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> cutoffFrequency_;
    std::atomic<double> resonance_;
    std::atomic<double> dryWetMix_{1};
    std::atomic<double> lastKnownMix_{1};
    std::shared_ptr<SXMixer> inputGain_;
    std::shared_ptr<SXMixer> effectGain_;
    std::shared_ptr<SXMixer> inputMixer_;
    std::shared_ptr<AVAudioUnitEffect> internalEffect_;
    std::atomic<bool> isStarted_{true};
};
