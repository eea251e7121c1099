#pragma once

#include <memory>

class MainController;
class UIView;

// The main panel's view: five knobs and the distortion amount in two rows, the super-sustain and amp switches,
// the sound's name between its arrows, two tall meters at the sides and a small one (hidden) by the name.
// Connects the panel's outlets and the arrows' actions.
class MainPanelScene {
public:
    // On the phone the same arrangement, fitted into the phone's smaller panel area.
    static std::shared_ptr<UIView> build(MainController& controller, bool phone = false);
};
