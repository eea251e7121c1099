#pragma once

#include "ClosedRange.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXPannerAudioUnit.h"
#include "SXSettings.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// Places a stereo signal between left (-1) and right (1) with an equal-power law; changes of `pan` glide over
// `rampDuration`. The pan is passed on as given, without clamping. "rampDuration", "pan" and "isStarted" are
// published by key, the state read-only (start and stop change it).
class SXPanner : public SXNode, public SXInput, public SXToggleable {
public:
    using SXAudioUnitType = SXPannerAudioUnit;
    static AudioComponentDescription ComponentDescription();
    static inline const ClosedRange<double> panRange{-1, 1};

    explicit SXPanner(double pan = 0);
    // Registers and instantiates the unit, feeds it the input (when given) and sets the pan at once.
    static std::shared_ptr<SXPanner> make(const std::shared_ptr<SXNode>& input = nullptr, double pan = 0);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<SXPannerAudioUnit>& internalAU() const { return internalAU_; }
    const std::shared_ptr<AUParameter>& panParameter() const { return panParameter_; }

    double pan() const { return pan_.load(std::memory_order_relaxed); }
    // Sent only when changed: a glide once the unit is set up, else a jump.
    void setPan(double pan);
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double seconds);

    bool isStarted() const override { return internalAU_ && internalAU_->isPlaying(); }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<SXPannerAudioUnit> internalAU_;
    std::shared_ptr<AUParameter> panParameter_;
    // Set from whatever thread changes them and read from others.
    std::atomic<double> rampDuration_{SXSettings::rampDuration()};
    std::atomic<double> pan_;
};
