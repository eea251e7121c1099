// The main container's observers on the private notification centre. They run on the posting thread (the
// conductor's queue, the MIDI thread, a host's thread): each checks the notification comes from its own
// instrument there, and does its view work on the main queue.
#include "ParentController.h"

#include "Conductor.h"
#include "DispatchQueue.h"
#include "Knob.h"
#include "LocalNotificationCenter.h"
#include "MainController.h"
#include "MoreController.h"
#include "SXVerticalPad.h"
#include "SynthKeyboard.h"
#include "Thread.h"
#include "TouchPoint.h"

namespace {

// The pad's marker at a normalized height of its bounds.
void placeTouchPoint(SXVerticalPad& pad, double height) {
    // View coordinates grow downwards, so the height is subtracted: in a pad 200 high, 0.25 puts
    // the marker at 150 and 1 puts it at 0, each before the pad's visual adjustment is added.
    const CGFloat h = pad.bounds().height();
    if (const auto& point = pad.touchPointView())
        point->setCenter({pad.centerPointX(), h - CGFloat(height) * h + pad.yVisualAdjust()});
}

}  // namespace

// Queues work for the main thread and returns at once. The work runs after the caller has
// returned, so it must capture copies and not pointers into a notification. If the container is
// gone by then, the work is dropped.
void ParentController::onMainQueue(std::function<void(ParentController&)> work) {
    DispatchQueue::main().async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = std::static_pointer_cast<ParentController>(weak.lock())) work(*self);
    });
}

void ParentController::addNotificationObservers() {
    // A second registration would make each handler run twice for one notification, so repeated
    // calls stop here.
    if (observing_) return;
    observing_ = true;
    auto& center = LocalNotificationCenter::shared()->center();
    // The centre waits for a call in progress before the destructor's removal returns, so `this` is alive in
    // every call.
    auto observe = [&](const std::string& name, void (ParentController::*handler)(const Notification&)) {
        // No sender is named here, so notifications from other instruments arrive too; that is why
        // the handlers compare the sender with their own instrument.
        center.addObserver(this, name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); });
    };
    // Each parameter has a notification name of its own, but all share one handler, which learns
    // the parameter from the user info and not from the name.
    for (BaseParameter parameter : BaseParameter::allCases()) observe(parameter.identifier(), &ParentController::receivedNotif);
    observe(LocalNotificationCenter::keyPressedViaMIDI(), &ParentController::receivedNoteOn);
    observe(LocalNotificationCenter::keyReleasedViaMIDI(), &ParentController::receivedNoteOff);
    observe(LocalNotificationCenter::allNotesOffViaMIDI(), &ParentController::receivedAllNotesOff);
    observe(LocalNotificationCenter::modWheelViaMIDI(), &ParentController::receivedModwheel);
    observe(LocalNotificationCenter::pitchBendViaMIDI(), &ParentController::receivedPitchbend);
    observe(LocalNotificationCenter::presetLoaded(), &ParentController::presetChanged);
    observe(LocalNotificationCenter::midiKnobTouched(), &ParentController::MIDIKnobTouched);
    observe(LocalNotificationCenter::midiController(), &ParentController::receiveMIDIControl);
}

// Gives the user info only if this container has an instrument, the notification was sent by it
// and the info is not empty; otherwise null. The pointer leads into the notification and is good
// only as long as that lives. The handlers below use it just as a yes or no.
const Notification::UserInfo* ParentController::userInfoFromOwnSynth(const Notification& notification) const {
    const void* own = ownSynthObject();
    if (!own || notification.object != own || notification.userInfo.empty()) return nullptr;
    return &notification.userInfo;
}

// Needs both the value and the parameter, and drops a notification that lacks either. It calls
// showParameterValue on the posting thread, so any move to the main queue is left to that method.
void ParentController::receivedNotif(const Notification& notification) {
    if (!userInfoFromOwnSynth(notification)) return;
    const auto* value = notification.value<float>(LocalNotificationCenter::normalizedKey);
    const auto* parameter = notification.value<BaseParameter>(LocalNotificationCenter::paramKey);
    if (!value || !parameter) return;
    showParameterValue(*parameter, *value);
}

void ParentController::receivedNoteOn(const Notification& notification) {
    if (!userInfoFromOwnSynth(notification)) return;
    const auto* key = notification.value<std::uint8_t>(LocalNotificationCenter::keyKey);
    if (!key) return;
    // The note is copied into the work because `key` points into the notification. The 127 is
    // fixed: only the key is read from the message, so all notes light up alike.
    onMainQueue([note = *key](ParentController& self) {
        if (auto keyboard = self.keyboardView()) keyboard->pressAdded(note, 127, false);
    });
}

// The counterpart of receivedNoteOn. Both go through the main queue, which runs its work in order,
// so a press and a release posted one after the other are not swapped.
void ParentController::receivedNoteOff(const Notification& notification) {
    if (!userInfoFromOwnSynth(notification)) return;
    const auto* key = notification.value<std::uint8_t>(LocalNotificationCenter::keyKey);
    if (!key) return;
    onMainQueue([note = *key](ParentController& self) {
        if (auto keyboard = self.keyboardView()) keyboard->pressRemoved(note, nullptr, false);
    });
}

void ParentController::receivedAllNotesOff(const Notification& notification) {
    const void* own = ownSynthObject();
    // The sender is checked by hand because userInfoFromOwnSynth would reject a notification with
    // empty user info, and this one needs no data.
    if (!own || notification.object != own) return;
    onMainQueue([](ParentController& self) {
        auto keyboard = self.keyboardView();
        if (!keyboard) return;
        const auto lit = keyboard->onKeys();  // a copy: each release changes the set
        for (std::uint8_t note : lit) keyboard->pressRemoved(note, nullptr, false);
    });
}

void ParentController::receivedModwheel(const Notification& notification) {
    if (!userInfoFromOwnSynth(notification)) return;
    const auto* modwheel = notification.value<std::uint8_t>(LocalNotificationCenter::modwheelKey);
    if (!modwheel) return;
    onMainQueue([m = *modwheel](ParentController& self) {
        auto pad = self.modWheelPad();
        if (!pad) return;
        // Scales the controller's 0 to 127 to the pad's 0 to 1, so 64 becomes about 0.504. The
        // value is set first because the marker is placed from what the pad then reports.
        pad->setVerticalValue(double(m) / 127.0);
        placeTouchPoint(*pad, pad->verticalValue());
    });
}

void ParentController::receivedPitchbend(const Notification& notification) {
    if (!userInfoFromOwnSynth(notification)) return;
    const auto* bend = notification.value<float>(LocalNotificationCenter::pitchBendKey);
    if (!bend) return;
    onMainQueue([x = *bend](ParentController& self) {
        // The bend is used as a height from 0 to 1, with 0.5 in the middle of the pad. Only the
        // marker moves; the pad's value is not set here.
        if (auto pad = self.pitchPad()) placeTouchPoint(*pad, x);
    });
}

void ParentController::presetChanged(const Notification& notification) {
    const void* own = ownSynthObject();
    // A container without an instrument accepts only an announcement that has no sender either;
    // one with an instrument accepts only its own.
    if (own ? notification.object != own : notification.object != nullptr) return;
    refreshAfterPresetChange();
}

void ParentController::refreshAfterPresetChange() {
    // A preset announced on the conductor's queue or a host's thread is taken to the main queue: the knobs and
    // the settings file are only touched there.
    if (!Thread::isMainThread()) {
        onMainQueue([](ParentController& self) { self.refreshOnMainThread(); });
        return;
    }
    // On the main thread the refresh runs at once, so a caller there finds the name and the
    // settings up to date when this returns.
    refreshOnMainThread();
}

void ParentController::refreshOnMainThread() {
    showCurrentPresetName();
    auto preset = conductor_ ? conductor_->currentPreset() : nullptr;
    // Without a conductor or a current preset, index 0 is stored. It must be set before the save
    // below, which writes it out.
    appSettings().setCurrentPresetIndex(preset ? preset->position() : 0);
    settings_.saveAppSettings();
    // Records each parameter's present value as its knob's preset value. Controls that are not
    // knobs fail the cast and are skipped, as are empty entries and knobs without a parameter.
    auto remember = [](const std::vector<std::shared_ptr<ParameterController>>& controls) {
        for (const auto& control : controls) {
            auto parameter = control ? control->parameter() : nullptr;
            auto* knob = dynamic_cast<Knob*>(control.get());
            if (parameter && knob) knob->setPresetKnobValue(parameter->param()->value());
        }
    };
    remember(mainController()->controls());
    remember(moreController()->controls());
}
