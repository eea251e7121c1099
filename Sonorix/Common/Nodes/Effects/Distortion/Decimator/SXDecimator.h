#pragma once

#include "AVAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// Bit-crushing on the platform's distortion unit: only its decimation section (sample-rate reduction and
// rounding of the held values) acts; delay, polynomial and ring modulation are switched off once, at creation
// (the unit, public through au(), still takes whatever is sent to it later). Decimation, rounding and mix are
// fractions 0 ... 1, sent to the unit as percentages at once, without a ramp. Stopping
// sets the unit's final mix to 0 (the input passes dry) and remembers the mix for start().
class SXDecimator : public SXNode, public SXInput, public SXToggleable {
public:
    // The platform's distortion unit: aufx/dist/appl, flags 0.
    static AudioComponentDescription ComponentDescription();

    // The initial values are sent unclamped (x 100); the unit clamps them to its own ranges.
    explicit SXDecimator(double decimation = 0.5, double rounding = 0, double mix = 1);
    // The same, fed by the input when one is given.
    static std::shared_ptr<SXDecimator> make(const std::shared_ptr<SXNode>& input = nullptr, double decimation = 0.5,
                                             double rounding = 0, double mix = 1);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitEffect>& au() const { return au_; }

    double decimation() const { return decimation_.load(std::memory_order_relaxed); }
    // Clamped to 0 ... 1 (at or below 0 gives 0), stored and sent every time.
    void setDecimation(double decimation);
    double rounding() const { return rounding_.load(std::memory_order_relaxed); }
    void setRounding(double rounding);
    double mix() const { return mix_.load(std::memory_order_relaxed); }
    void setMix(double mix);
    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    // Only the flag: the unit's mix stays as it is.
    void setIsStarted(bool started) { isStarted_.store(started, std::memory_order_relaxed); }
    // Restores lastKnownMix when stopped.
    void start() override;
    // Remembers the mix and sends 0 when started.
    void stop() override;
    // Stops, then leaves the engine when in one; the unit is kept.
    void detach() override;

private:
    SXDecimator(std::shared_ptr<AVAudioUnitEffect> effect, double decimation, double rounding, double mix);
    void send(AudioUnitParameterID id, double value);

    std::shared_ptr<AVAudioUnitEffect> au_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> lastKnownMix_{1.0};
    std::atomic<double> decimation_;
    std::atomic<double> rounding_;
    std::atomic<double> mix_;
    std::atomic<bool> isStarted_{true};
};
