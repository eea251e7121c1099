#pragma once

#include <memory>

#include "CGGeometry.h"

class ParentController;
class UIView;

// The main container's view tree as its scene lays it out, on the pad (1024 x 768 points) or on the phone
// (812 x 375): the bar with the app's name, the navigation buttons, the display and its arrows on top; the
// panels' area; the row of switches; the pads and the keyboard at the bottom. Connects the container's outlets
// and the actions of the name, the arrows and the display.
//
// The plug-in's keyboard is hidden (the host plays the notes): its scene is only as high as the panels and one
// row below them, the switches that set the instrument's MIDI (wheel routing, MIDI settings, learn, panic). What
// belongs to the keyboard (the octave stepper, Hold, Keys, Velocity, Bluetooth, the two wheels) is there, for
// the outlets, but hidden.
class ParentScene {
public:
    enum class Deliverable { app, plugIn };

    static constexpr double padWidth = 1024, padHeight = 768;
    static constexpr double phoneWidth = 812, phoneHeight = 375;
    static constexpr double plugInPadHeight = 558, plugInPhoneHeight = 270;

    static CGSize size(bool phone, Deliverable deliverable);
    static std::shared_ptr<UIView> build(ParentController& controller, bool phone, Deliverable deliverable);
};
