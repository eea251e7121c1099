/*
 * Runs the about panel: once its view has loaded, it connects the buttons and fills in the
 * version. The contact button leads either to a mail composer, with this controller as its
 * delegate, or to an alert that gives the address when mail cannot be sent.
 */
#include "AboutController.h"

#include "AboutScene.h"
#include "Bundle.h"
#include "MakerAddresses.h"
#include "PresetUIButton.h"
#include "UIAlertController.h"
#include "UILabel.h"

AboutController::AboutController() {
    setViewBuilder([](UIViewController& controller) { return AboutScene::build(static_cast<AboutController&>(controller)); });
}

void AboutController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setUpButtonCallbacks();
    showVersion();
}

void AboutController::setUpButtonCallbacks() {
    // Taken here and not in the constructor, where no shared pointer owns the controller yet and
    // the weak pointer would be empty.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    if (auto contact = outlets_.contactButton.lock())
        contact->setCallback([weak](double) {
            if (auto self = std::static_pointer_cast<AboutController>(weak.lock())) self->composeContactMail();
        });
    for (const auto& outlet : {outlets_.websiteButton, outlets_.moreAppsButton, outlets_.videoButton})
        if (auto button = outlet.lock()) button->setCallback([](double) {});
}

void AboutController::showVersion() {
    auto bundle = Bundle::main();
    // Without a bundle, or with the key missing or not a string, the label keeps the text it was
    // built with.
    const auto version = bundle ? bundle->objectForInfoDictionaryKey(versionKey) : std::nullopt;
    if (!version || !version->is_string()) return;
    if (auto label = outlets_.versionLabel.lock()) label->setText("Version " + version->get<std::string>());
}

void AboutController::composeContactMail() {
    auto composer = std::make_shared<MFMailComposeViewController>();
    // shared_from_this needs the controller to be owned by a shared pointer; the cast then crosses
    // to the delegate interface.
    composer->setMailComposeDelegate(std::dynamic_pointer_cast<MFMailComposeViewControllerDelegate>(shared_from_this()));
    composer->setToRecipients({MakerAddresses::contactMail()});
    composer->setSubject(mailSubject);
    composer->setMessageBody("", false);
    if (MFMailComposeViewController::canSendMail()) present(composer, true);
    else showMailUnavailableAlert();
}

void AboutController::showMailUnavailableAlert() {
    // The address is said, so that the user can still write from the mail program they use.
    auto alert = UIAlertController::make(std::string(mailUnavailableTitle),
                                         std::string(mailUnavailableMessage) + "\n\n" + MakerAddresses::contactMail(),
                                         UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::cancel));
    present(alert, true);
}

// The result is not looked at: the composer closes in the same way whether the mail was sent,
// cancelled or failed.
void AboutController::mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult) {
    controller.dismiss(true);
}
