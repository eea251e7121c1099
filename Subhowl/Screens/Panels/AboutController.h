#pragma once

#include <memory>

#include "MFMailComposeViewController.h"
#include "UIViewController.h"

class PresetUIButton;
class UILabel;

// The about panel (storyboard "About"): the app's version and four buttons. Contact writes a mail to the maker;
// website, video and more apps do nothing here (the standalone app gives them the web address).
class AboutController : public UIViewController, public MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* versionKey = "CFBundleShortVersionString";
    static constexpr const char* mailSubject = "From Subhowl";
    static constexpr const char* mailUnavailableTitle = "Could Not Send Email";
    static constexpr const char* mailUnavailableMessage =
        "Your device could not send e-mail.  Please check e-mail configuration and try again.";

    struct Outlets {
        std::weak_ptr<PresetUIButton> contactButton, websiteButton, videoButton, moreAppsButton;
        std::weak_ptr<UILabel> versionLabel;
    };

    AboutController();
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    void viewDidLoad() override;
    // The buttons' callbacks; the app's panel gives website, video and more apps their own.
    virtual void setUpButtonCallbacks();
    void composeContactMail();
    void showMailUnavailableAlert();
    void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result) override;

private:
    void showVersion();

    Outlets outlets_;
};
