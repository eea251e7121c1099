#pragma once

#include <memory>

class MainController;
class UIView;

// The main panel's view: five knobs and the distortion amount in two rows, the super-sustain and amp switches,
// the sound's name between its arrows, two tall meters at the sides and a small one (hidden) by the name.
// Connects the panel's outlets and the arrows' actions.
class MainPanelScene {
public:
    static std::shared_ptr<UIView> build(MainController& controller);
};
