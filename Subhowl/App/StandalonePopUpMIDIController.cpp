#include "StandalonePopUpMIDIController.h"

#include "NSLocalizedString.h"
#include "SynthUIButton.h"
#include "ToggleSwitch.h"
#include "UIAlertAction.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIStoryboard.h"
#include "UITableView.h"

void StandalonePopUpMIDIController::registerScene() {
    UIStoryboard::registerScene("Parent", "PopUpMIDIController",
                                [] { return std::make_shared<StandalonePopUpMIDIController>(); });
}

void StandalonePopUpMIDIController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (isViewLoaded() && view()->window())
        if (auto table = outlets().inputTable.lock()) table->reloadData();
    showBufferLength();
    auto sleep = outlets().sleepToggle.lock();
    if (sleep) {
        sleep->setIsOn(UIApplication::shared().isIdleTimerDisabled());
        sleep->setNeedsDisplay();
    }
    if (auto background = outlets().backgroundAudioToggle.lock()) {
        background->setIsOn(backgroundAudioEnabled());
        background->setNeedsDisplay();
    }
    if (sleep && sleep->isOn()) setBackgroundAudioControlsAlpha(0);
}

void StandalonePopUpMIDIController::sleepModeToggled(double value) {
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
