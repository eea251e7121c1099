#pragma once

#include <memory>
#include <vector>

#include "MeteredControlPanel.h"

class ImageKnob;
class ToggleSwitchSubhowl;
class UISegmentedControl;
class VUMeter;

// The second parameter panel (storyboard "MorePanel"): fine tuning, the filter's cutoff and resonance, the
// limiter's switch and amount, attack and release, the bit crusher's switch and rate, the four-step bit-depth
// selector, and level meters.
class MoreController : public MeteredControlPanel {
public:
    // The views its scene connects: held weakly, as the view tree owns them.
    struct Outlets {
        std::weak_ptr<ImageKnob> fineTuneKnob, cutoffKnob, rezKnob;
        std::weak_ptr<ToggleSwitchSubhowl> limiterToggle;
        std::weak_ptr<ImageKnob> limiterSmashKnob, attackKnob, releaseKnob;
        std::weak_ptr<ToggleSwitchSubhowl> crushToggle;
        std::weak_ptr<ImageKnob> crushRateKnob;
        std::weak_ptr<UISegmentedControl> bitRateSegmentControl;
        std::weak_ptr<VUMeter> vuMeterLeft, vuMeterRight;
    };
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    std::vector<BaseParameter> parameters() const override;
    std::vector<std::shared_ptr<ParameterController>> controls() const override;
    void update(BaseParameter param, std::optional<float> value) override;

    // The selector's action: segment 0 is the deepest crush, the last one switches bit-depth reduction off.
    void bitRateDidChange(UISegmentedControl& control);

protected:
    void bindControls() override;
    std::vector<std::shared_ptr<VUMeter>> levelMeters() const override;

private:
    void showCrushDepth();

    Outlets outlets_;
};
