#pragma once

#include <memory>

class PopUpMIDIController;
class UIView;

// The MIDI settings pop-over's scene: channel, learn reset, tips and restore on the left, the sources table and
// the two switches with their explanation on the right, the buffer lengths along the bottom. Connects the
// controller's outlets and the buffer segments' action.
class PopUpMIDIScene {
public:
    static std::shared_ptr<UIView> build(PopUpMIDIController& controller);
};
