// The main container's controls around the keyboard: navigation, the octave stepper, the pop-over buttons and
// what they hand over, the hold switch, the panic button and the two pads. Main thread only.
#include "ParentController.h"

#include "Conductor.h"
#include "MIDIKnob.h"
#include "MoreController.h"
#include "PopUpKeySettingsController.h"
#include "PopUpMIDIController.h"
#include "PopUpMODController.h"
#include "PopUpVelocityController.h"
#include "PresetUIButton.h"
#include "PresetsController.h"
#include "SXVerticalPad.h"
#include "Stepper.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "TopNavButton.h"
#include "UIAlertAction.h"
#include "UIAlertController.h"
#include "UIPopoverPresentationController.h"
#include "UIStoryboardSegue.h"

#include <cmath>

namespace {

// Puts a button back to its off state, value 0 and not selected, so that one which only opens a
// pop-over does not stay lit. A null button is ignored.
void release(const std::shared_ptr<SynthUIButton>& button) {
    if (!button) return;
    button->setValue(0);
    button->setSelected(false);
}

// Size, grey ground and anchor of a pop-over. The anchor is the button it hangs from.
void framePopUp(UIViewController& popUp, CGSize size, double grey, const std::shared_ptr<UIView>& button) {
    // The size is set before the pop-over is looked up, so a controller that is not presented as a
    // pop-over still gets it and only loses the colour and the anchor.
    popUp.setPreferredContentSize(size);
    auto popover = popUp.popoverPresentationController();
    if (!popover) return;
    popover->setBackgroundColor(UIColor(grey, grey, grey, 1));
    if (!button) return;
    popover->setSourceView(button);
    // The bounds are in the button's own coordinates, which fits because the button itself is the
    // source view; its frame would be measured in the parent view and shift the anchor.
    popover->setSourceRect(button->bounds());
}

// The checked cast turns a segue wired to another kind of controller into a logic_error that names
// the segue, so callers can use the result without a null check.
template <typename PopUp>
std::shared_ptr<PopUp> destination(UIStoryboardSegue& segue) {
    auto typed = std::dynamic_pointer_cast<PopUp>(segue.destination());
    if (!typed) throw std::logic_error("The segue " + segue.identifier() + " leads to the wrong pop-over");
    return typed;
}

}  // namespace

// Connects each control to the method or segue it drives. The controls are dereferenced at once,
// so the scene's views must be connected before this runs. Buttons ignore the number they are
// called with; the stepper, the hold switch and the pads pass it on.
void ParentController::setUpControlCallbacks() {
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // Every callback holds the container weakly and does nothing once it is gone.
    auto with = [weak](std::function<void(ParentController&, double)> work) {
        // The returned callback owns its copy of the work. The downcast holds because the weak
        // pointer was taken from this same ParentController.
        return [weak, work = std::move(work)](double value) {
            if (auto self = std::static_pointer_cast<ParentController>(weak.lock())) work(*self, value);
        };
    };
    mainButton()->setCallback(with([](ParentController& self, double) { self.showChildView(ChildView::mainView); }));
    moreButton()->setCallback(with([](ParentController& self, double) { self.showChildView(ChildView::moreView); }));
    sampleButton()->setCallback(with([](ParentController& self, double) { self.showChildView(ChildView::samplesView); }));
    aboutButton()->setCallback(with([](ParentController& self, double) { self.showChildView(ChildView::aboutView); }));
    saveButton()->setCallback(with([](ParentController& self, double) {
        // The save pop-over belongs to the presets panel, which prepares it with the current preset.
        auto presets = self.presetsController();
        // std::any gives its content back only under the exact type it was stored as, so the panel
        // is cast to the base pointer first; the settings segue below sends the same pointer type.
        presets->performSegue("SegueToSave", std::any(std::static_pointer_cast<UIViewController>(presets)));
    }));
    octaveStepper()->setCallback(with([](ParentController& self, double value) {
        // The stepper counts from its own zero, which stands for first octave 2: a value of 1
        // gives octave 3 and -1 gives octave 1.
        self.keyboardView()->setFirstOctave(int(value) + 2);
    }));
    settingsButton()->setCallback(with([](ParentController& self, double) {
        self.performSegue("SegueToSettingsPopOver", std::any(self.shared_from_this()));
        release(self.settingsButton());
    }));
    wheelsButton()->setCallback(with([](ParentController& self, double) {
        release(self.wheelsButton());
        self.performSegue("SegueToMod");
    }));
    velocityButton()->setCallback(with([](ParentController& self, double) {
        self.performSegue("SegueToVelocityPopOver");
        release(self.velocityButton());
    }));
    configureKeyboardButton()->setCallback(with([](ParentController& self, double) {
        release(self.configureKeyboardButton());
        self.performSegue("SegueToKeySettingsPopOver");
    }));
    holdToggle()->setCallback(with([](ParentController& self, double value) { self.holdToggled(value); }));
    midiPanicButton()->setCallback(with([](ParentController& self, double) { self.midiPanic(); }));
    midiLearnButton()->setCallback(with([](ParentController& self, double) { self.midiLearnToggled(); }));
    modWheelPad()->setCallback(with([](ParentController& self, double value) { self.modWheelMoved(value); }));
    pitchPad()->setCallback(with([](ParentController& self, double value) {
        if (self.conductor_) self.conductor_->applyPitchBend(float(value));
    }));
    // This handler takes three arguments, so it cannot go through `with`, which wraps work on a
    // single number; it locks the weak pointer itself for the same reason.
    pitchPad()->setCompletionHandler([weak](double, bool ended, bool reset) {
        if (auto self = std::static_pointer_cast<ParentController>(weak.lock())) self->pitchPadEnded(ended, reset);
    });
}

// Flips the keyboard's own hold flag and then copies the result to the conductor, so both end with
// the same mode. The switch's value plays no part in choosing the mode. From hold off, a value of
// 1 turns hold on and releases nothing; the next call, with 0, turns it off and clears the notes.
void ParentController::holdToggled(double value) {
    auto keyboard = keyboardView();
    keyboard->setHoldMode(!keyboard->holdMode());
    if (!keyboard->holdMode()) keyboard->allNotesOff();
    if (conductor_) conductor_->setHoldMode(keyboard->holdMode());
    // At 0 the samplers are also told directly, so the release does not depend on which keys the
    // keyboard has down.
    if (value == 0) {
        keyboard->allNotesOff();
        sendNoteOffsToSamplers();
    }
}

// On channel 0: the samplers play a note whatever its channel, so these release every note.
void ParentController::sendNoteOffsToSamplers() {
    if (!conductor_) return;
    const auto& samplers = conductor_->subhowl()->core()->samplers();
    // Each note number from 0 to 127 is sent whether or not it is sounding, and 0x80 is the
    // note-off status byte. A sampler without an audio unit is skipped.
    for (UInt32 note = 0; note < 128; ++note)
        for (const auto& sampler : samplers)
            if (auto unit = sampler->avAudioUnit()) sendMusicDeviceEvent_(unit->audioUnit(), 0x80, note, 0, 0);
}

// Clears the keyboard first and the samplers second, and only then presents the alert, so the
// silence does not wait for the user to press Ok.
void ParentController::midiPanic() {
    keyboardView()->allNotesOff();
    sendNoteOffsToSamplers();
    auto alert = UIAlertController::make("Midi Panic", "All notes have been turned off.", UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("Ok", UIAlertAction::Style::defaultStyle));
    present(alert, true);
}

void ParentController::modWheelMoved(double value) {
    if (!conductor_) return;
    // Turns the pad's 0 to 1 into a MIDI value: 0.5 gives 63.5, floored to 63, and 1 gives 127.
    // The clamp has to come before the cast, as converting a negative or too large double to
    // uint8_t is undefined.
    const auto v = std::uint8_t(std::clamp(std::floor(value * 127), 0.0, 127.0));
    conductor_->setModValue(v);
    // The conductor gets the value in either case, but the vibrato depth is left alone when the
    // wheel has no destination. The depth is computed from the rounded step, so 63 gives about
    // 0.496 and not the pad's 0.5.
    if (conductor_->modwheelDest() != ModwheelDestination::noDestination)
        conductor_->subhowl()->setVibratoDepth(float(v) / 127.0f);
}

// Handles two separate events, and `reset` wins if both flags are set. A finished touch sends the
// pad back to its middle, 0.5 on both axes, and writes no pitch here; a reset takes the bend out
// of the samplers.
void ParentController::pitchPadEnded(bool ended, bool reset) {
    if (reset) {
        if (!conductor_) return;
        const auto& bank = conductor_->subhowl()->core();
        // The bend is cleared before the loop because the sum below reads it again. With a global
        // bend of 1 and a detune of 0.1, each sampler is left at 1.1.
        bank->setSampler1PitchBend(0);
        for (const auto& sampler : bank->samplers())
            sampler->setPitchBend(bank->globalbend() + bank->sampler1PitchBend() + bank->sampler1Detune());
    } else if (ended) {
        pitchPad()->resetToPosition(0.5, 0.5);
    }
}

// Fills a pop-over with the current state according to the segue's identifier; an identifier not
// listed here changes nothing. Each branch makes this container the delegate, which is how changes
// made in the pop-over come back. That cast gives null if the container does not implement the
// delegate's interface.
void ParentController::prepare(UIStoryboardSegue& segue, const std::any&) {
    const std::string& id = segue.identifier();
    auto keyboard = keyboardView();
    if (id == "SegueToKeySettingsPopOver") {
        auto popUp = destination<PopUpKeySettingsController>(segue);
        popUp->setDelegate(std::dynamic_pointer_cast<KeySettingsPopOverDelegate>(shared_from_this()));
        popUp->setOctaveRange(keyboard->octaveCount());
        popUp->setLabelMode(keyboard->labelMode());
        popUp->setDarkMode(keyboard->darkMode());
        framePopUp(*popUp, {420, 390}, 17.0 / 255, configureKeyboardButton());
    } else if (id == "SegueToSettingsPopOver") {
        auto popUp = destination<PopUpMIDIController>(segue);
        popUp->setDelegate(std::dynamic_pointer_cast<MIDISettingsPopOverDelegate>(shared_from_this()));
        // Channel, background audio and sources all come from the conductor. Without one the
        // pop-over has its delegate and nothing more from here, size and anchor included.
        if (!conductor_) return;
        // Omni mode is handed over as channel -1, since a real channel number could not express
        // it: channel 3 gives 3 with omni off and -1 with it on.
        popUp->setUserChannelIn(conductor_->omniMode() ? -1 : conductor_->midiChannelIn());
        popUp->setBackgroundAudioEnabled(conductor_->backgroundAudioEnabled());
        popUp->setMidiSources(conductor_->midiInputs());
        framePopUp(*popUp, {660, 330}, 17.0 / 255, settingsButton());
    } else if (id == "SegueToVelocityPopOver") {
        auto popUp = destination<PopUpVelocityController>(segue);
        popUp->setDelegate(std::dynamic_pointer_cast<VelocityPopOverDelegate>(shared_from_this()));
        popUp->setVelocitySetting(keyboard->velocitySetting());
        framePopUp(*popUp, {340, 330}, 17.0 / 255, velocityButton());
    } else if (id == "SegueToMod") {
        auto popUp = destination<PopUpMODController>(segue);
        popUp->setDelegate(std::dynamic_pointer_cast<ModWheelDelegate>(shared_from_this()));
        popUp->setModWheelDestination(conductor_ ? std::int64_t(conductor_->modwheelDest()) : 0);
        popUp->setPitchBendUpperSemitones(conductor_ ? conductor_->pitchBendUpperSemitones() : 2.0f);
        // The pop-over takes the lower range with the opposite sign to the conductor's: 12 there
        // becomes -12 here. The fallback of -2 is already in the pop-over's form.
        popUp->setPitchBendLowerSemitones(conductor_ ? -conductor_->pitchBendLowerSemitones() : -2.0f);
        framePopUp(*popUp, {380, 340}, 40.0 / 255, wheelsButton());
    }
}

// Applies the setting to the keyboard, then stores and saves it at once. The store must come
// before the save, or the old value would be written. The enum is kept as its number, so
// renumbering its cases would change the meaning of saved settings.
void ParentController::velocitySettingDidChange(KeyboardVelocitySetting setting) {
    keyboardView()->setVelocitySetting(setting);
    appSettings().setVelocitySetting(std::int64_t(setting));
    settings_.saveAppSettings();
}

// Gives false both when there is no presets panel and when the panel reports that the restore
// failed.
bool ParentController::resetPresets() {
    auto presets = presetsController();
    return presets && presets->restoreFactoryPresets();
}
