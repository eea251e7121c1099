#pragma once

#include "AVAudioUnitTimePitch.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// Changes its input's speed and pitch independently on the platform's time-pitch unit: `rate` (0.03125 ... 32),
// `pitch` in cents (-2400 ... 2400) and `overlap` (3 ... 32), each clamped and set on the unit at once.
// stop() bypasses the unit and start() ends the bypass; neither touches the settings.
class SXTimePitch : public SXNode, public SXInput, public SXToggleable {
public:
    // Stores the values as given, attaches the unit and sets them on it.
    explicit SXTimePitch(double rate = 1.0, double pitch = 0.0, double overlap = 8.0);
    static std::shared_ptr<SXTimePitch> make(const std::shared_ptr<SXNode>& input = nullptr, double rate = 1.0,
                                             double pitch = 0.0, double overlap = 8.0);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitTimePitch>& timePitchAU() const { return timePitchAU_; }

    // Each: at or below the lower limit gives the lower limit, above the upper the upper; not a number changes
    // nothing.
    double rate() const { return rate_.load(std::memory_order_relaxed); }
    void setRate(double rate);
    double pitch() const { return pitch_.load(std::memory_order_relaxed); }
    void setPitch(double cents);
    double overlap() const { return overlap_.load(std::memory_order_relaxed); }
    void setOverlap(double overlap);

    bool isStarted() const override { return !timePitchAU_->bypass(); }
    void start() override { timePitchAU_->setBypass(false); }
    void stop() override { timePitchAU_->setBypass(true); }

private:
    std::shared_ptr<AVAudioUnitTimePitch> timePitchAU_;
    std::atomic<double> rate_, pitch_, overlap_;
};
