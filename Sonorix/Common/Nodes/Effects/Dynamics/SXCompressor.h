#pragma once

#include "AVAudioUnit.h"
#include "SXInput.h"
#include "SXMixer.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// The platform's dynamics processor with a dry/wet crossfade around it:
//   input(s) → input mixer → input gain (1 - mix) → output mixer          (dry)
//   input mixer → effect gain (mix) → dynamics processor → output mixer   (wet)
// Each gain mixer is fed by the input mixer on two of its buses, so both paths carry twice the input level;
// the instrument's output level is tuned to that, so it stays.
// Values are clamped to the processor's ranges and written to it at once, without ramps. The five values,
// "dryWetMix" and "isStarted" are published by key.
class SXCompressor : public SXNode, public SXInput, public SXToggleable {
public:
    static AudioComponentDescription ComponentDescription();  // aufx/dcmp/appl, the platform's own unit

    // Builds the graph and writes the values to the processor as given (unclamped).
    explicit SXCompressor(const std::shared_ptr<SXNode>& input = nullptr, double threshold = -20,
                          double headRoom = 5, double attackDuration = 0.001, double releaseDuration = 0.05,
                          double masterGain = 0);
    static std::shared_ptr<SXCompressor> make(const std::shared_ptr<SXNode>& input = nullptr, double threshold = -20,
                                              double headRoom = 5, double attackDuration = 0.001,
                                              double releaseDuration = 0.05, double masterGain = 0) {
        return std::make_shared<SXCompressor>(input, threshold, headRoom, attackDuration, releaseDuration,
                                              masterGain);
    }

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    // Connections made to the compressor land on the input mixer.
    std::shared_ptr<AVAudioNode> inputNode() const override { return inputMixer_->avAudioNode(); }

    // dB, -40 ... 20.
    double threshold() const { return threshold_.load(std::memory_order_relaxed); }
    void setThreshold(double dB);
    // dB, 0.1 ... 40.
    double headRoom() const { return headRoom_.load(std::memory_order_relaxed); }
    void setHeadRoom(double dB);
    // Seconds, 0.0001 ... 0.2.
    double attackDuration() const { return attackDuration_.load(std::memory_order_relaxed); }
    void setAttackDuration(double seconds);
    // Seconds, 0.01 ... 3.
    double releaseDuration() const { return releaseDuration_.load(std::memory_order_relaxed); }
    void setReleaseDuration(double seconds);
    // dB, -40 ... 40.
    double masterGain() const { return masterGain_.load(std::memory_order_relaxed); }
    void setMasterGain(double dB);
    // 0 only the input, 1 only the compressed signal; clamped to 0 ... 1.
    double dryWetMix() const { return dryWetMix_.load(std::memory_order_relaxed); }
    void setDryWetMix(double mix);
    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }

    // The processor's meters at the end of its last render call, in dB; 0 when they cannot be read.
    double compressionAmount() const;
    double inputAmplitude() const;
    double outputAmplitude() const;

    const std::shared_ptr<AVAudioUnitEffect>& au() const { return au_; }
    const std::shared_ptr<AVAudioUnitEffect>& internalEffect() const { return internalEffect_; }
    const std::shared_ptr<SXMixer>& mixer() const { return mixer_; }
    const std::shared_ptr<SXMixer>& inputMixer() const { return inputMixer_; }
    const std::shared_ptr<SXMixer>& inputGain() const { return inputGain_; }
    const std::shared_ptr<SXMixer>& effectGain() const { return effectGain_; }

    // A stopped compressor is bypassed, not silent: the input passes dry and the mix is kept for start().
    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    void start() override;
    void stop() override;

    // Stops, then takes the gains, the output mixer and the processor out of the engine (the input mixer
    // stays). A second call finds nothing left to detach.
    void detach() override;

private:
    void write(AudioUnitParameterID id, double value) const;
    double read(AudioUnitParameterID id) const;

    std::shared_ptr<AVAudioUnitEffect> au_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> threshold_{-20};
    std::atomic<double> headRoom_{5};
    std::atomic<double> attackDuration_{0.001};
    std::atomic<double> releaseDuration_{0.05};
    std::atomic<double> masterGain_{0};
    std::atomic<double> dryWetMix_{1};
    std::atomic<double> lastKnownMix_{1};
    std::shared_ptr<SXMixer> mixer_;
    std::shared_ptr<SXMixer> inputMixer_;
    std::shared_ptr<SXMixer> inputGain_;
    std::shared_ptr<SXMixer> effectGain_;
    std::shared_ptr<AVAudioUnitEffect> internalEffect_;
    std::atomic<bool> isStarted_{true};
};
