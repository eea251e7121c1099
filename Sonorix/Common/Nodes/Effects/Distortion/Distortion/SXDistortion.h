#pragma once

#include "AVAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <array>
#include <atomic>
#include <memory>

// All sixteen parameters of the platform's distortion unit (delay, decimation, polynomial, ring modulation,
// soft clip and the final mix). A setter clamps to the property's range, stores and sends the value at once
// (fractions as percentages), without a ramp; the initial values are sent unclamped. Stopping sets the final
// mix to 0 (the input passes dry) and remembers it for start().
class SXDistortion : public SXNode, public SXInput, public SXToggleable {
public:
    // The platform's distortion unit: aufx/dist/appl, flags 0.
    static AudioComponentDescription ComponentDescription();
    static constexpr std::size_t kParameterCount = 16;

    SXDistortion(double delay = 0.1, double decay = 1, double delayMix = 0.5, double decimation = 0.5,
                 double rounding = 0, double decimationMix = 0.5, double linearTerm = 0.5, double squaredTerm = 0.5,
                 double cubicTerm = 0.5, double polynomialMix = 0.5, double ringModFreq1 = 100,
                 double ringModFreq2 = 100, double ringModBalance = 0.5, double ringModMix = 0,
                 double softClipGain = -6, double finalMix = 0.5);
    // The same, fed by the input when one is given.
    static std::shared_ptr<SXDistortion> make(const std::shared_ptr<SXNode>& input = nullptr, double delay = 0.1,
                                              double decay = 1, double delayMix = 0.5, double decimation = 0.5,
                                              double rounding = 0, double decimationMix = 0.5,
                                              double linearTerm = 0.5, double squaredTerm = 0.5,
                                              double cubicTerm = 0.5, double polynomialMix = 0.5,
                                              double ringModFreq1 = 100, double ringModFreq2 = 100,
                                              double ringModBalance = 0.5, double ringModMix = 0,
                                              double softClipGain = -6, double finalMix = 0.5);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitEffect>& au() const { return au_; }
    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }

#define SX_DISTORTION_PROPERTY(id, name, Name)                   \
    double name() const { return parameterValue(id); }                    \
    void set##Name(double newValue) { set(id, newValue); }
    SX_DISTORTION_PROPERTY(0, delay, Delay)
    SX_DISTORTION_PROPERTY(1, decay, Decay)
    SX_DISTORTION_PROPERTY(2, delayMix, DelayMix)
    SX_DISTORTION_PROPERTY(3, decimation, Decimation)
    SX_DISTORTION_PROPERTY(4, rounding, Rounding)
    SX_DISTORTION_PROPERTY(5, decimationMix, DecimationMix)
    SX_DISTORTION_PROPERTY(6, linearTerm, LinearTerm)
    SX_DISTORTION_PROPERTY(7, squaredTerm, SquaredTerm)
    SX_DISTORTION_PROPERTY(8, cubicTerm, CubicTerm)
    SX_DISTORTION_PROPERTY(9, polynomialMix, PolynomialMix)
    SX_DISTORTION_PROPERTY(10, ringModFreq1, RingModFreq1)
    SX_DISTORTION_PROPERTY(11, ringModFreq2, RingModFreq2)
    SX_DISTORTION_PROPERTY(12, ringModBalance, RingModBalance)
    SX_DISTORTION_PROPERTY(13, ringModMix, RingModMix)
    SX_DISTORTION_PROPERTY(14, softClipGain, SoftClipGain)
    SX_DISTORTION_PROPERTY(15, finalMix, FinalMix)
#undef SX_DISTORTION_PROPERTY

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    // Restores lastKnownMix when stopped.
    void start() override;
    // Remembers the final mix and sends 0 when started.
    void stop() override;
    // Stops, then leaves the engine when in one.
    void detach() override;

private:
    double parameterValue(std::size_t id) const { return values_[id].load(std::memory_order_relaxed); }
    // Clamped to the property's range (not a number changes nothing), stored and sent every time.
    void set(std::size_t id, double newValue);
    void send(std::size_t id, double value) const;

    std::shared_ptr<AVAudioUnitEffect> au_;
    std::atomic<double> lastKnownMix_{0.5};
    std::array<std::atomic<double>, kParameterCount> values_;
    std::atomic<bool> isStarted_{true};
};
