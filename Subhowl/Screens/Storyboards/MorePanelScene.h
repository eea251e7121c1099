#pragma once

#include <memory>

class MoreController;
class UIView;

// The more panel's view: tuning, filter and envelope knobs on top; the limiter and the bit crusher with their
// switches below, the bit-depth selector beside them, two tall meters at the sides. Connects the panel's
// outlets and the selector's action.
class MorePanelScene {
public:
    // On the phone the same arrangement, fitted into the phone's smaller panel area.
    static std::shared_ptr<UIView> build(MoreController& controller, bool phone = false);
};
