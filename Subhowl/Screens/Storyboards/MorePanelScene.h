#pragma once

#include <memory>

class MoreController;
class UIView;

// The more panel's view: tuning, filter and envelope knobs on top; the limiter and the bit crusher with their
// switches below, the bit-depth selector beside them, two tall meters at the sides. Connects the panel's
// outlets and the selector's action.
class MorePanelScene {
public:
    static std::shared_ptr<UIView> build(MoreController& controller);
};
