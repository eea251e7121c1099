#pragma once

#include <memory>
#include <string>

#include "CGGeometry.h"

class ImageKnob;
class ToggleSwitchSubhowl;
class UIView;
class VUMeter;

// The pieces the parameter panels' scenes are laid out from, on the panel's 1024 x 440 ground: film-strip
// knobs and switches with a caption under them, level meters.
class ParameterPanelScene {
public:
    static constexpr CGFloat width = 1024, height = 440;
    static constexpr CGFloat knobSize = 110;

    static std::shared_ptr<UIView> ground();
    // A knob centred on `center`, its caption below.
    static std::shared_ptr<ImageKnob> knob(UIView& panel, CGPoint center, const std::string& caption);
    static std::shared_ptr<ToggleSwitchSubhowl> toggle(UIView& panel, CGPoint center, const std::string& caption);
    static std::shared_ptr<VUMeter> meter(UIView& panel, const CGRect& frame);
    static void caption(UIView& panel, const CGRect& frame, const std::string& text);
};
