/*
 * Keeps the pop-over's controls in step with the idle timer and the audio device. An appearance
 * reads their state afresh from those sources, and a toggle or a chosen segment writes back to
 * them. The buffer length is shown through showPeriod alone, so after a choice the selected
 * segment follows the device's answer and may differ from the one tapped.
 */
#include "StandalonePopUpMIDIController.h"

#include "AVAudioEngine.h"
#include "JackAudioDevice.h"
#include "NSLocalizedString.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "SynthUIButton.h"
#include "ToggleSwitch.h"
#include "UIAlertAction.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UISegmentedControl.h"
#include "UIStoryboard.h"
#include "UITableView.h"

void StandalonePopUpMIDIController::registerScene() {
    UIStoryboard::registerScene("Parent", "PopUpMIDIController",
                                [] { return std::make_shared<StandalonePopUpMIDIController>(); });
}

void StandalonePopUpMIDIController::viewWillAppear(bool animated) {
    // Goes straight to UIViewController's version, past any that PopUpMIDIController has.
    UIViewController::viewWillAppear(animated);
    if (isViewLoaded() && view()->window())
        if (auto table = outlets().inputTable.lock()) table->reloadData();
    showBufferLength();
    auto sleep = outlets().sleepToggle.lock();
    if (sleep) {
        // A disabled idle timer means the toggle is on, so the flag goes in without being
        // inverted.
        sleep->setIsOn(UIApplication::shared().isIdleTimerDisabled());
        sleep->setNeedsDisplay();
    }
    if (auto background = outlets().backgroundAudioToggle.lock()) {
        background->setIsOn(backgroundAudioEnabled());
        background->setNeedsDisplay();
    }
    // This only hides the controls; switching the toggle off is what brings them back.
    if (sleep && sleep->isOn()) setBackgroundAudioControlsAlpha(0);
}

void StandalonePopUpMIDIController::sleepModeToggled(double value) {
    // Exactly 1 counts as on; any other value lets the display sleep again.
    if (value == 1) {
        UIApplication::shared().setIdleTimerDisabled(true);
        presentNotice(NSLocalizedString("Don't Sleep Mode", "Alert Title: Don't Sleep Mode"),
                      NSLocalizedString(dontSleepMessage, "Alert Message: Don't Sleep Mode"));
        setBackgroundAudioControlsAlpha(0);
    } else {
        UIApplication::shared().setIdleTimerDisabled(false);
        setBackgroundAudioControlsAlpha(1);
    }
}

void StandalonePopUpMIDIController::bufferSizeChanged(UIControl& sender) {
    // Read before the base call, so that it tells what the player picked. With nothing selected
    // the index is -1 and the server is asked for nothing.
    auto control = outlets().bufferSizeSegmentedControl.lock();
    const bool chosen = control && control->selectedSegmentIndex() >= 0 &&
                        control->selectedSegmentIndex() < bufferSegmentCount;
    // The framework's length and the session's preference, saved with the settings.
    PopUpMIDIController::bufferSizeChanged(sender);
    const auto device = SXManager::engine()->device();
    if (!device) return showPeriod(0);
    // On JACK the period is the server's to grant; the silent stand-in keeps its own.
    const auto jack = std::dynamic_pointer_cast<JackAudioDevice>(device);
    // The base call has to come first, since the request takes its length from the settings.
    // Without a valid choice, or off JACK, the device's present size is shown.
    showPeriod(chosen && jack ? jack->requestBufferSize(SXSettings::bufferLength().samplesCount()) : device->bufferSize());
}

void StandalonePopUpMIDIController::showBufferLength() {
    const auto device = SXManager::engine()->device();
    showPeriod(device ? device->bufferSize() : 0);
}

void StandalonePopUpMIDIController::showPeriod(std::uint32_t samples) {
    auto control = outlets().bufferSizeSegmentedControl.lock();
    if (!control) return;
    control->setSelectedSegmentIndex(segmentForBufferSize(samples));
    control->setNeedsDisplay();
}
