// MIDI learn on the main container: the learn switch over every knob of the two parameter panels, and the
// first controller change after a knob was touched becoming the only controller of that knob's parameter.
// Controllers arrive on the MIDI thread (the app) or a host's thread (the plug-in); knobs and bindings are
// only changed on the main queue.
#include "ParentController.h"

#include "Conductor.h"
#include "LocalNotificationCenter.h"
#include "MIDIKnob.h"
#include "SXMIDIControl.h"
#include "SynthUIButton.h"

namespace {

// Every waiting knob's parameter gets the controller as its only one; the knob stops waiting. Controllers 120 to
// 127 are channel-mode messages (a panic among them), not controls to bind: the knobs keep waiting.
void assign(const std::vector<std::shared_ptr<MIDIKnob>>& knobs, std::uint8_t controller) {
    if (controller >= SXMIDIControl::allSoundsOff) return;
    for (const auto& knob : knobs) {
        if (!knob->isActive()) continue;
        if (auto parameter = knob->parameter()) parameter->setMidiControllers({controller});
        knob->setIsActive(false);
    }
}

}  // namespace

void ParentController::midiLearnToggled() {
    const bool learning = midiLearnButton()->isSelected();
    for (const auto& knob : midiKnobs_) {
        knob->setMidiLearnMode(learning);
        if (!learning) {
            knob->hotspotView()->removeFromSuperview();
            knob->setHasHotSpot(false);
            knob->setIsActive(false);
        } else if (!knob->hasHotSpot()) {
            knob->addHotspot();
        }
    }
    if (learning) {
        showMessage("MIDI Learn: Touch a knob to assign");
    } else {
        showMessage("MIDI Learn Off");
        settings_.collectAndSaveAppSettings();
    }
}

void ParentController::MIDIKnobTouched(const Notification&) { showMessage("MIDI Learn: Move control on device"); }

void ParentController::receivedMIDIController(std::uint8_t controller, std::uint8_t, std::uint8_t channel,
                                              std::optional<MIDIUniqueID>, MIDITimeStamp) {
    // The MIDI thread reads only the conductor's atomics: the container sets its conductor before it listens.
    const auto& instrument = conductor_;
    if (!instrument) return;
    if (channel != instrument->midiChannelIn() && !instrument->omniMode()) return;
    onMainQueue([controller](ParentController& self) { self.learnFromController(controller); });
}

void ParentController::learnFromController(std::uint8_t controller) {
    auto button = midiLearnButton();
    if (!button || !button->isSelected()) return;
    assign(midiKnobs_, controller);
}

void ParentController::receiveMIDIControl(const Notification& notification) {
    const void* own = ownSynthObject();
    if (own ? notification.object != own : notification.object != nullptr) return;
    const auto* controller = notification.value<std::uint8_t>(LocalNotificationCenter::controllerKey);
    if (!controller) return;
    onMainQueue([c = *controller](ParentController& self) { assign(self.midiKnobs_, c); });
}
