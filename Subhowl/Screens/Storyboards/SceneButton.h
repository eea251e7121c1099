#pragma once

#include <memory>
#include <string>

#include "CGGeometry.h"

class PresetUIButton;
class UIView;

// The screens' plain push button: a light caption on a dark grey ground, added to a scene.
class SceneButton {
public:
    static std::shared_ptr<PresetUIButton> add(UIView& parent, const CGRect& frame, const std::string& title);
};
