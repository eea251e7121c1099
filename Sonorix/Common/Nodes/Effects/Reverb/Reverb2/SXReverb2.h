#pragma once

#include "AVAudioUnit.h"
#include "ClosedRange.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <array>
#include <atomic>
#include <memory>

// The platform's second reverb unit (aufx/rvb2/appl) with its seven settings. Setters clamp to the ranges and
// write the unit every time; the initialiser sends its values unclamped. Its platform node stays the base's
// placeholder: connections go through the effect. Stopping sets the mix to 0 and remembers it. The seven values
// (under their property names) and "isStarted" are published by key: a write by key goes through the setter,
// and every setter write tells the key's observers. They may be read and set from any thread.
class SXReverb2 : public SXNode, public SXInput, public SXToggleable {
public:
    enum Parameter : std::size_t { DryWetMix, Gain, MinDelayTime, MaxDelayTime, DecayTimeAt0Hz, DecayTimeAtNyquist,
                                   RandomizeReflections, ParameterCount };
    static constexpr std::array<ClosedRange<double>, ParameterCount> ranges{
        {{0, 1}, {-20, 20}, {0.0001, 1}, {0.0001, 1}, {0.001, 20}, {0.001, 20}, {1, 1000}}};
    static constexpr std::array<const char*, ParameterCount> keys{
        "dryWetMix", "gain", "minDelayTime", "maxDelayTime", "decayTimeAt0Hz", "decayTimeAtNyquist",
        "randomizeReflections"};

    SXReverb2(double dryWetMix = 0.5, double gain = 0, double minDelayTime = 0.008, double maxDelayTime = 0.05,
              double decayTimeAt0Hz = 1.0, double decayTimeAtNyquist = 0.5, double randomizeReflections = 1);
    static std::shared_ptr<SXReverb2> make(const std::shared_ptr<SXNode>& input = nullptr, double dryWetMix = 0.5,
                                           double gain = 0, double minDelayTime = 0.008, double maxDelayTime = 0.05,
                                           double decayTimeAt0Hz = 1.0, double decayTimeAtNyquist = 0.5,
                                           double randomizeReflections = 1);

    static AudioComponentDescription cd();
    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitEffect>& internalEffect() const { return internalEffect_; }
    AudioUnit internalAU() const { return internalAU_; }

    double value(Parameter p) const { return values_[p].load(std::memory_order_relaxed); }
    void setValue(Parameter p, double v);
    double dryWetMix() const { return value(DryWetMix); }
    void setDryWetMix(double v) { setValue(DryWetMix, v); }
    double gain() const { return value(Gain); }
    void setGain(double v) { setValue(Gain, v); }
    double minDelayTime() const { return value(MinDelayTime); }
    void setMinDelayTime(double v) { setValue(MinDelayTime, v); }
    double maxDelayTime() const { return value(MaxDelayTime); }
    void setMaxDelayTime(double v) { setValue(MaxDelayTime, v); }
    double decayTimeAt0Hz() const { return value(DecayTimeAt0Hz); }
    void setDecayTimeAt0Hz(double v) { setValue(DecayTimeAt0Hz, v); }
    double decayTimeAtNyquist() const { return value(DecayTimeAtNyquist); }
    void setDecayTimeAtNyquist(double v) { setValue(DecayTimeAtNyquist, v); }
    double randomizeReflections() const { return value(RandomizeReflections); }
    void setRandomizeReflections(double v) { setValue(RandomizeReflections, v); }

    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }
    void setLastKnownMix(double mix) { lastKnownMix_.store(mix, std::memory_order_relaxed); }
    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    void setIsStarted(bool started);
    void start() override;
    void stop() override;

private:
    void send(Parameter p) const;

    std::shared_ptr<AVAudioUnitEffect> internalEffect_;
    AudioUnit internalAU_ = nullptr;
    // Set from whatever thread changes them and read from others.
    std::atomic<double> lastKnownMix_{0.5};
    std::array<std::atomic<double>, ParameterCount> values_;
    std::atomic<bool> isStarted_{true};
};
