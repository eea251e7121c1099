#include "AppDelegate.h"

#include "AppResources.h"
#include "UIApplication.h"
#include "UIDevice.h"
#include "UIStoryboard.h"
#include "UIViewController.h"
#include "UIWindow.h"

bool AppDelegate::didFinishLaunching(UIApplication& application) {
    // The named images and the factory presets are looked up in the main bundle from here on.
    AppResources::useMainBundle();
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
