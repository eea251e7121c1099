/*
 * Sends three buttons of the about panel to one action that opens the maker's address. The button
 * callback and the answer to the open request both hold the panel weakly, so a panel closed in the
 * meantime is neither kept alive nor used.
 */
#include "StandaloneAboutController.h"

#include "MakerAddresses.h"
#include "PresetUIButton.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIStoryboard.h"

void StandaloneAboutController::registerScenes() {
    // One factory serves both scene names, so both get the same class.
    auto make = [] { return std::static_pointer_cast<UIViewController>(std::make_shared<StandaloneAboutController>()); };
    UIStoryboard::registerScene("About", "AboutController", make, true);
    UIStoryboard::registerScene("About", "iPhoneAboutController", make);
}

void StandaloneAboutController::setUpButtonCallbacks() {
    // The base wiring runs first, so that the callbacks set below are the last ones these three
    // buttons receive.
    AboutController::setUpButtonCallbacks();
    std::weak_ptr<UIViewController> weak = weak_from_this();
    const auto open = [weak](double) {
        if (auto self = std::static_pointer_cast<StandaloneAboutController>(weak.lock())) self->openWebsite();
    };
    for (const auto& outlet : {outlets().websiteButton, outlets().moreAppsButton, outlets().videoButton})
        if (auto button = outlet.lock()) button->setCallback(open);
}

void StandaloneAboutController::openWebsite() {
    const auto url = MakerAddresses::webURL();
    // Without an address nothing is opened and no alert appears.
    if (!url) return;
    // When nothing on the computer opens it, the address is shown instead, to be typed into a browser.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // The address is copied into the closure because the answer may come after this function has
    // returned and url is gone.
    UIApplication::shared().open(*url, {}, [weak, address = *url](bool opened) {
        auto self = weak.lock();
        if (opened || !self) return;
        auto alert = UIAlertController::make(std::string(websiteUnopenedTitle),
                                             std::string(websiteUnopenedMessage) + "\n\n" + address,
                                             UIAlertController::Style::alert);
        alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel));
        self->present(alert, true);
    });
}
