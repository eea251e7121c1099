#pragma once

#include "AVAudioUnitDelay.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// An echo over the platform's delay unit: delay time, feedback, a low-pass in the feedback path and a dry/wet
// mix. Values are limited as they are written and reach the platform unit at once; stopping sets the mix to 0,
// so a stopped delay passes its input dry, and starting restores the mix it had. "time", "feedback",
// "lowPassCutoff", "dryWetMix" and "isStarted" are published by key.
class SXDelay : public SXNode, public SXInput, public SXToggleable {
public:
    // The platform unit is made and attached to the engine here; use make() to connect an input.
    explicit SXDelay(double time = 1, double feedback = 0.5, double lowPassCutoff = 15000, double dryWetMix = 0.5);
    // The delay with the input (when given) on its next free bus. The feedback and cutoff given here reach the
    // platform unit unlimited.
    static std::shared_ptr<SXDelay> make(const std::shared_ptr<SXNode>& input = nullptr, double time = 1,
                                         double feedback = 0.5, double lowPassCutoff = 15000, double dryWetMix = 0.5);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitDelay>& delayAU() const { return delayAU_; }

    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }
    void setLastKnownMix(double mix) { lastKnownMix_.store(mix, std::memory_order_relaxed); }

    // Seconds; at or below 0 gives 0, no upper limit here.
    double time() const { return time_.load(std::memory_order_relaxed); }
    void setTime(double seconds);
    // 0 ... 1 (sent as percent).
    double feedback() const { return feedback_.load(std::memory_order_relaxed); }
    void setFeedback(double feedback);
    // Hertz of the echo's low-pass; at or below 0 gives 0, no upper limit here.
    double lowPassCutoff() const { return lowPassCutoff_.load(std::memory_order_relaxed); }
    void setLowPassCutoff(double hertz);
    // 0 = only the input, 1 = only the echoes. Stored as written; the platform unit gets it limited to 0 ... 1.
    double dryWetMix() const { return dryWetMix_.load(std::memory_order_relaxed); }
    void setDryWetMix(double mix);

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<AVAudioUnitDelay> delayAU_;
    // Set from whatever thread changes them and read from others.
    std::atomic<double> lastKnownMix_{0.5};
    std::atomic<double> time_{1};
    std::atomic<double> feedback_{0.5};
    std::atomic<double> lowPassCutoff_{15000};
    std::atomic<double> dryWetMix_{0.5};
    std::atomic<bool> isStarted_{true};
};
