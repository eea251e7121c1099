#include "AppDelegate.h"

#include "AppResources.h"
#include "JackClient.h"
#include "SXManager.h"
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
    // The window is gone: this may wait for another program's save, and says on standard error what it could not
    // write.
    presetsList()->finishUnsavedChange();
}

std::shared_ptr<PresetsList> AppDelegate::presetsList() const {
    return presetsList_ ? presetsList_ : PresetsList::shared();
}
