#pragma once

#include "SXBoosterAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXSettings.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// A per-channel gain stage whose changes glide over rampDuration along the curve of rampType. Gains are
// applied as given, without clamping.
class SXBooster : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXBoosterAudioUnit;
    static AudioComponentDescription ComponentDescription();

    explicit SXBooster(double gain = 1);
    // Registers and instantiates the unit, feeds it the input (when given) and sets both gains at once.
    static std::shared_ptr<SXBooster> make(const std::shared_ptr<SXNode>& input = nullptr, double gain = 1);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXBoosterAudioUnit>& internalAU() const { return internalAU_; }
    const std::shared_ptr<AUParameter>& leftGainParameter() const { return leftGainParameter_; }
    const std::shared_ptr<AUParameter>& rightGainParameter() const { return rightGainParameter_; }

    double gain() const { return gain_.load(std::memory_order_relaxed); }
    // Both channels; leftGain and rightGain keep their stored values.
    void setGain(double gain);
    double leftGain() const { return leftGain_.load(std::memory_order_relaxed); }
    void setLeftGain(double gain);
    double rightGain() const { return rightGain_.load(std::memory_order_relaxed); }
    void setRightGain(double gain);
    double dB() const;
    void setDB(double dB);
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double seconds);
    SXSettings::RampType rampType() const { return rampType_.load(std::memory_order_relaxed); }
    void setRampType(SXSettings::RampType type);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    void sendGain(const std::shared_ptr<AUParameter>& parameter, AUParameterAddress address, double value);

    std::shared_ptr<SXBoosterAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> leftGainParameter_;
    std::shared_ptr<AUParameter> rightGainParameter_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::atomic<SXSettings::RampType> rampType_{SXSettings::RampType::linear};
    std::atomic<double> gain_;
    std::atomic<double> leftGain_;
    std::atomic<double> rightGain_;
};
