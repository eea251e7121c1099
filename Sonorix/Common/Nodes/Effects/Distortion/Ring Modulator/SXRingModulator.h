#pragma once

#include "AVAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// Ring modulation on the platform's distortion unit: the ring modulator's own mix is fixed at 100 % and the
// node's mix is the unit's final mix. A setter clamps, stores and sends at once (fractions as percentages); the
// initial values are sent unclamped. Stopping sets the mix to 0 and remembers it for start().
class SXRingModulator : public SXNode, public SXInput, public SXToggleable {
public:
    // The platform's distortion unit: aufx/dist/appl, flags 0.
    static AudioComponentDescription ComponentDescription();

    SXRingModulator(double frequency1 = 100, double frequency2 = 100, double balance = 0.5, double mix = 1);
    static std::shared_ptr<SXRingModulator> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                 double frequency1 = 100, double frequency2 = 100,
                                                 double balance = 0.5, double mix = 1);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitEffect>& au() const { return au_; }
    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }

    double frequency1() const { return frequency1_.load(std::memory_order_relaxed); }
    // 0.1 ... 8000 Hz.
    void setFrequency1(double hertz);
    double frequency2() const { return frequency2_.load(std::memory_order_relaxed); }
    void setFrequency2(double hertz);
    double balance() const { return balance_.load(std::memory_order_relaxed); }
    void setBalance(double balance);
    double mix() const { return mix_.load(std::memory_order_relaxed); }
    void setMix(double mix);

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    void start() override;
    void stop() override;
    // Stops, then leaves the engine when in one.
    void detach() override;

private:
    void send(AudioUnitParameterID id, double value) const;
    void set(std::atomic<double>& stored, double value, double lower, double upper, AudioUnitParameterID id,
             double scale, const char* key);

    std::shared_ptr<AVAudioUnitEffect> au_;
    std::atomic<double> lastKnownMix_{1.0};
    std::atomic<double> frequency1_, frequency2_, balance_, mix_;
    std::atomic<bool> isStarted_{true};
};
