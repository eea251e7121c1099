/*
 * Groups the main container's scene connections in one struct. Each pointer has to be locked
 * before use, and the lock gives null both before the scene has connected the view and after the
 * view has been destroyed.
 */
#pragma once

#include <memory>

// Forward declarations are enough for weak pointers, so including this header does not pull in the
// views' own headers.
class KeyboardContainer;
class PresetUIButton;
class SXBluetoothMIDIButton;
class SXVerticalPad;
class Stepper;
class SynthKeyboard;
class SynthUIButton;
class TopNavButton;
class UILabel;
class UIView;

// The views of the main container that its scene connects: held weakly, as the view tree owns them.
struct ParentOutlets {
    std::weak_ptr<UIView> topContainerView;
    std::weak_ptr<TopNavButton> mainButton, moreButton, aboutButton, sampleButton;
    std::weak_ptr<SXVerticalPad> pitchPad, modWheelPad;
    std::weak_ptr<SynthUIButton> settingsButton, configureKeyboardButton, velocityButton, wheelsButton;
    std::weak_ptr<PresetUIButton> midiPanicButton;
    std::weak_ptr<SynthUIButton> midiLearnButton, holdToggle;
    std::weak_ptr<Stepper> octaveStepper;
    std::weak_ptr<SynthKeyboard> keyboardView;
    std::weak_ptr<UILabel> displayLabel;
    std::weak_ptr<UIView> headsUpView;
    std::weak_ptr<SXBluetoothMIDIButton> bluetoothButton;
    std::weak_ptr<PresetUIButton> saveButton;
    std::weak_ptr<KeyboardContainer> keyboardContainerView;
};
