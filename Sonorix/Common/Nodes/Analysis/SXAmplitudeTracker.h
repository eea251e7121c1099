#pragma once

#include "AmplitudeTrackingMode.h"
#include "AUParameter.h"
#include "SXAmplitudeTrackerAudioUnit.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <functional>
#include <memory>

// Reports the level of the signal passing through, once per render call and per side (left, right), and
// calls back when the mean level rises above the threshold (by 5 %) or falls back below it (by 5 %).
// The signal itself passes unchanged. The amplitudes may be read from any thread. "threshold", "leftAmplitude",
// "rightAmplitude", "amplitude" and "isStarted" (the four read-only: start and stop change the state) are
// published by key.
class SXAmplitudeTracker : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXAmplitudeTrackerAudioUnit;
    using ThresholdCallback = std::function<void(bool)>;
    static AudioComponentDescription ComponentDescription();

    SXAmplitudeTracker();
    ~SXAmplitudeTracker() override;
    // Registers and instantiates the unit and hands it the callback, the half-power point (Hz, taken when
    // render resources are allocated) and the threshold; the input, when given, feeds the next free bus.
    // The callback runs on the render thread and must not block.
    static std::shared_ptr<SXAmplitudeTracker> make(const std::shared_ptr<SXNode>& input, double halfPowerPoint,
                                                    double threshold, ThresholdCallback thresholdCallback);
    static void registerUnit();

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXAmplitudeTrackerAudioUnit>& internalAU() const { return internalAU_; }
    // The unit has no parameters: always absent.
    const std::shared_ptr<AUParameter>& halfPowerPointParameter() const { return halfPowerPointParameter_; }

    double threshold() const { return threshold_.load(std::memory_order_relaxed); }
    void setThreshold(double threshold);
    AmplitudeTrackingMode mode() const { return mode_.load(std::memory_order_relaxed); }
    void setMode(AmplitudeTrackingMode mode);

    // The last render call's levels; 0 without a unit.
    double leftAmplitude() const { return internalAU_ ? double(internalAU_->leftAmplitude()) : 0.0; }
    double rightAmplitude() const { return internalAU_ ? double(internalAU_->rightAmplitude()) : 0.0; }
    double amplitude() const { return (leftAmplitude() + rightAmplitude()) * 0.5; }

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    // Stopping pauses the measurement (levels read 0), never the signal.
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXAmplitudeTrackerAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> halfPowerPointParameter_;
    // Set from whatever thread changes them and read from others.
    std::atomic<double> threshold_{1};
    std::atomic<AmplitudeTrackingMode> mode_{AmplitudeTrackingMode::rms};
};
