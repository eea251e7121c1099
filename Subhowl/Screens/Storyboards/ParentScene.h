#pragma once

#include <memory>

class ParentController;
class UIView;

// The main container's view tree as its scene lays it out, on the pad (1024 x 768 points) or on the phone
// (812 x 375): the bar with the app's name, the navigation buttons, the display and its arrows on top; the
// panels' area; the row of switches; the pads and the keyboard at the bottom. Connects the container's outlets
// and the actions of the name, the arrows and the display.
class ParentScene {
public:
    static constexpr double padWidth = 1024, padHeight = 768;
    static constexpr double phoneWidth = 812, phoneHeight = 375;

    static std::shared_ptr<UIView> build(ParentController& controller, bool phone);
};
