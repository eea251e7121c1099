#include "AppDelegate.h"

#include "AppResources.h"
#include "JackClient.h"
#include "SXManager.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIDevice.h"
#include "UIStoryboard.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <exception>

bool AppDelegate::didFinishLaunching(UIApplication& application) {
    // The named images and the factory presets are looked up in the main bundle from here on.
    AppResources::useMainBundle();
    // Hosts of the plug-in list the presets the user keeps here too.
    userPresets_ = std::make_unique<UserPresetBundle>(presetsList());
    // Changes an earlier run (or the plug-in) could not write are written as soon as the list can be.
    presetsList()->saveKeptChanges();
    application.setIdleTimerDisabled(false);
    auto storyboard = UIStoryboard::make("Parent");
    const auto idiom = UIDevice::current().userInterfaceIdiom();
    auto appWindow = window();
    if (!appWindow) return true;
    auto container = idiom == UIUserInterfaceIdiom::phone ? storyboard->instantiateViewController("iPhoneParentController")
                                                          : storyboard->instantiateInitialViewController();
    appWindow->setRootViewController(container);
    return true;
}

AppDelegate::~AppDelegate() {
    if (endOnceWritten_) NotificationCenter::defaultCenter().removeObserver(endOnceWritten_);
}

bool AppDelegate::shouldTerminate(UIApplication& application) {
    const auto list = presetsList();
    const auto root = window() ? window()->rootViewController() : nullptr;
    // Asked again, or nothing to say, or nowhere to say it: the app ends, the last attempt keeping what it must.
    if (endOnceWritten_ || !root || !list->hasUnsavedChange()) return true;
    UIApplication* app = &application;
    endOnceWritten_ = NotificationCenter::defaultCenter().addObserver(
        PresetsList::unsavedChangeTried(), list.get(), [app](const Notification& notice) {
            const auto* outcome = notice.value<PresetsList::SaveOutcome>("outcome");
            if (outcome && outcome->stored) app->terminate();
        });
    auto alert = UIAlertController::make(
        std::string(changeWaitsTitle),
        std::string("Another program is holding your preset list, so your last change is not written yet. Subhowl "
                    "ends by itself as soon as it is written.\n" ) + quitNowTitle +
            " keeps the change in a file beside the list instead; the next Subhowl app or plug-in that can write "
            "the list saves it.",
        UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make(quitNowTitle, UIAlertAction::Style::defaultStyle,
                                         [app](UIAlertAction&) { app->terminate(); }));
    alert->addAction(UIAlertAction::make(waitTitle, UIAlertAction::Style::cancel));
    auto top = root;
    while (auto shown = top->presentedViewController()) top = shown;
    top->present(alert, true);
    return false;
}

void AppDelegate::willTerminate(UIApplication&) {
    // The engine and the JACK client outlive the window (held by the framework's shared state and by the
    // screens' observers): their render and notification threads would run on while the program's objects are
    // destroyed at exit, and a client that never closed keeps the server waiting for it as it stops.
    try {
        SXManager::stop();
    } catch (const std::exception&) {
        // Already logged by stop(): the app ends all the same.
    }
    JackClient::closeShared();
    // The window is gone: this waits no longer than a window may for another program's save, keeps in a file what
    // it could not write, and says so on standard error.
    presetsList()->finishUnsavedChange();
}

std::shared_ptr<PresetsList> AppDelegate::presetsList() const {
    return presetsList_ ? presetsList_ : PresetsList::shared();
}
