#pragma once

#include "AVAudioUnitVarispeed.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// Plays its input faster or slower, pitch moving with speed, on the platform's varispeed unit. The rate is
// clamped to 0.25 ... 4 and set on the unit at once. A varispeed at rate 1 counts as stopped: stop() saves the
// rate and sets 1, start() restores the saved rate. stop() has no guard, so a second stop() saves 1.
class SXVariSpeed : public SXNode, public SXInput, public SXToggleable {
public:
    // Stores the rate as given (also as lastKnownRate), attaches the unit and sets its rate.
    explicit SXVariSpeed(double rate = 1.0);
    static std::shared_ptr<SXVariSpeed> make(const std::shared_ptr<SXNode>& input = nullptr, double rate = 1.0);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitVarispeed>& variSpeedAU() const { return variSpeedAU_; }

    double rate() const { return rate_.load(std::memory_order_relaxed); }
    // At or below 0.25 gives 0.25, above 4 gives 4; not a number changes nothing.
    void setRate(double rate);
    double lastKnownRate() const { return lastKnownRate_.load(std::memory_order_relaxed); }
    void setLastKnownRate(double rate) { lastKnownRate_.store(rate, std::memory_order_relaxed); }

    bool isStarted() const override { return rate() != 1.0; }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<AVAudioUnitVarispeed> variSpeedAU_;
    std::atomic<double> rate_;
    std::atomic<double> lastKnownRate_;
};
