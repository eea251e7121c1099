#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MeteredControlPanel.h"

class ImageKnob;
class ToggleSwitchSubhowl;
class UILabel;
class VUMeter;

// The main parameter panel (storyboard "MainPanel"), the first one shown and the one that shows the intro:
// volume, note length, pitch-modulation depth and time, glide, super sustain, the distortion switch and amount,
// the sound with its name and arrows, and level meters.
class MainController : public MeteredControlPanel {
public:
    // The views its scene connects: held weakly, as the view tree owns them.
    struct Outlets {
        std::weak_ptr<ImageKnob> masterVolumeKnob, lengthKnob, modDepthKnob, modTimeKnob, glideTime;
        std::weak_ptr<ToggleSwitchSubhowl> superSutainToggle, ampToggle;
        std::weak_ptr<ImageKnob> ampDistortionKnob;
        std::weak_ptr<UILabel> soundSourceLabel;
        std::weak_ptr<VUMeter> vuMeterLeft, vuMeterRight, tinyVULeft;
    };
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    std::vector<BaseParameter> parameters() const override;
    std::vector<std::shared_ptr<ParameterController>> controls() const override;
    void update(BaseParameter param, std::optional<float> value) override;

    void viewDidLoad() override;

    // The sound arrows: one sound back or on from the conductor's current one, wrapping at both ends.
    void leftButtonPressed();
    void rightButtonPressed();

protected:
    void bindControls() override;
    std::vector<std::shared_ptr<VUMeter>> levelMeters() const override;

private:
    void selectSound(std::int64_t index);
    void showSoundName(std::int64_t index);

    Outlets outlets_;
};
