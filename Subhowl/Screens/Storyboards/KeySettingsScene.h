#pragma once

#include <memory>

class PopUpKeySettingsController;
class UIView;

// The key-settings pop-over as its scene lays it out: three rows of segments (octaves, note names, light or dark
// keys), the chosen keyboard's picture, and the info and close buttons.
class KeySettingsScene {
public:
    static constexpr const char* infoSegue = "SegueToInfo";

    static std::shared_ptr<UIView> build(PopUpKeySettingsController& controller);
};
