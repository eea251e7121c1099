#pragma once

#include "SXDynaRageCompressorAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXSettings.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// The tube compressor: a switchable tube-saturation stage (rage) and then a soft-knee compressor. Values are
// stored as given and the unit clamps them. Until render resources exist a change reaches the kernel at once on
// the direct path (attack and release from 20 ms); afterwards it glides over rampDuration on the parameter path
// (from 0.1 ms). Times are in milliseconds, the threshold in dB.
class SXDynaRageCompressor : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXDynaRageCompressorAudioUnit;
    static AudioComponentDescription ComponentDescription();

    SXDynaRageCompressor(double ratio, double threshold, double attackDuration, double releaseDuration, double rage,
                         bool rageIsOn);
    // Registers and instantiates the unit, feeds it the input (when given) and sets the values on the direct path.
    static std::shared_ptr<SXDynaRageCompressor> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                      double ratio = 1, double threshold = 0,
                                                      double attackDuration = 0.1, double releaseDuration = 0.1,
                                                      double rage = 0.1, bool rageIsOn = true);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXDynaRageCompressorAudioUnit>& internalAU() const { return internalAU_; }
    const std::shared_ptr<AUParameter>& ratioParameter() const { return ratioParameter_; }
    const std::shared_ptr<AUParameter>& thresholdParameter() const { return thresholdParameter_; }
    const std::shared_ptr<AUParameter>& attackDurationParameter() const { return attackDurationParameter_; }
    const std::shared_ptr<AUParameter>& releaseDurationParameter() const { return releaseDurationParameter_; }
    const std::shared_ptr<AUParameter>& rageParameter() const { return rageParameter_; }

    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double seconds);
    double ratio() const { return ratio_.load(std::memory_order_relaxed); }
    void setRatio(double value);
    double threshold() const { return threshold_.load(std::memory_order_relaxed); }
    void setThreshold(double value);
    double attackDuration() const { return attackDuration_.load(std::memory_order_relaxed); }
    void setAttackDuration(double value);
    double releaseDuration() const { return releaseDuration_.load(std::memory_order_relaxed); }
    void setReleaseDuration(double value);
    double rage() const { return rage_.load(std::memory_order_relaxed); }
    void setRage(double value);
    bool rageIsOn() const { return rageIsOn_.load(std::memory_order_relaxed); }
    // Sent every time, also when unchanged.
    void setRageIsOn(bool on);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    using UnitSetter = void (SXDynaRageCompressorAudioUnit::*)(float);
    void send(std::atomic<double>& stored, double value, const std::shared_ptr<AUParameter>& parameter,
              UnitSetter setter, const char* key);

    std::shared_ptr<SXDynaRageCompressorAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> ratioParameter_, thresholdParameter_, attackDurationParameter_,
        releaseDurationParameter_, rageParameter_;
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::atomic<double> ratio_, threshold_, attackDuration_, releaseDuration_, rage_;
    std::atomic<bool> rageIsOn_;
};
