// The about panel as the plug-in shows it, off-screen: the version line, the contact mail handed to the mail
// program (or the alert when there is none), the composer's dismissal, and the three buttons that do nothing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AboutController.h"
#include "AboutScene.h"
#include "Bundle.h"
#include "FakeDesktopCommands.h"
#include "MakerAddresses.h"
#include "PresetUIButton.h"
#include "SubhowlStoryboards.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UISceneFixture.h"
#include "UIStoryboard.h"

namespace {

// Runs each test against a window whose opened URLs land in a vector instead of a browser. The URL
// opener and the main bundle belong to the whole process, so a test may replace them freely and
// TearDown puts both back to null for the next one.
class AboutControllerTests : public UISceneFixture {
protected:
    void SetUp() override {
        UISceneFixture::SetUp();
        SubhowlStoryboards::registerPanels();
        // Records the URL and answers true, as a successful open would. A test that expects
        // nothing to open can then check that the vector is empty.
        UIApplication::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this fixture, so it has to go before the fixture is destroyed; a
        // later call would write into a dead vector.
        UIApplication::shared().setURLOpener(nullptr);
        Bundle::setMain(nullptr);
        UISceneFixture::TearDown();
    }
    // The storyboard's panel, shown in the window as the container shows it.
    std::shared_ptr<AboutController> showPanel() {
        // The cast gives null when the storyboard builds some other class under this identifier.
        auto panel = std::dynamic_pointer_cast<AboutController>(
            UIStoryboard::make("About")->instantiateViewController("AboutController"));
        // Follows the containment order of UIKit: the parent is set first, then the view is sized
        // and added, and didMove is told last.
        root->addChild(panel);
        panel->view()->setFrame(rootView()->bounds());
        rootView()->addSubview(panel->view());
        panel->didMove(root);
        // Lays the views out at once, because tap() works out its point from the button's bounds.
        window->layoutIfNeeded();
        return panel;
    }
    // Sends a tap through the window rather than calling the button's action, so the outlet, the
    // layout and hit testing are exercised too. A failed ASSERT leaves only this helper, and the
    // calling test goes on with its next line.
    void tap(const std::weak_ptr<PresetUIButton>& outlet) {
        auto button = outlet.lock();
        ASSERT_NE(button, nullptr);
        // The centre is taken in the button's own coordinates and converted to the window's, which
        // is what the null target means. A 100 by 40 button with its bounds at zero gives (50,
        // 20), then moved by where the button lies.
        window->tap(button->convert(CGPoint{button->bounds().midX(), button->bounds().midY()}, nullptr));
        // Runs what the tap queued, so callers can check the result on the next line.
        DispatchQueue::main().drain();
    }

    std::vector<std::string> opened;
};

TEST_F(AboutControllerTests, TheVersionLineShowsTheBundlesVersionText) {
    struct Case {
        const char* name;
        // Empty optional and empty object are separate cases: a bundle without any dictionary, and
        // one whose dictionary lacks the key.
        std::optional<nlohmann::json> dictionary;
        std::string shown;
    };
    // Only text counts as a version. The string "2.0" gives "Version 2.0", while the JSON number
    // 2.0 gives the placeholder, just as a missing key does.
    for (const Case& c : {Case{"a version text", nlohmann::json{{"CFBundleShortVersionString", "2.0"}}, "Version 2.0"},
                          Case{"a version number", nlohmann::json{{"CFBundleShortVersionString", 2.0}},
                               AboutScene::versionPlaceholder},
                          Case{"no version", nlohmann::json::object(), AboutScene::versionPlaceholder},
                          Case{"no dictionary", std::nullopt, AboutScene::versionPlaceholder}}) {
        SCOPED_TRACE(c.name);
        // Set before the panel is built, since nothing refreshes the label between showPanel() and
        // the check.
        Bundle::setMain(std::make_shared<Bundle>("/nonexistent", c.dictionary));
        auto panel = showPanel();
        EXPECT_EQ(panel->outlets().versionLabel.lock()->text(), c.shown);
        // Undoes both halves of showPanel(), the view and the child controller, so panels don't
        // pile up in the window from case to case.
        panel->view()->removeFromSuperview();
        panel->removeFromParent();
    }
}

TEST_F(AboutControllerTests, ContactWithoutAMailProgramShowsOneAlertWithOneOKNamingTheAddress) {
    FakeDesktopCommands commands;  // no xdg-email on the path
    auto panel = showPanel();
    tap(panel->outlets().contactButton);
    auto alert = std::dynamic_pointer_cast<UIAlertController>(panel->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Could Not Send Email");
    // The text is compared exactly, including the two spaces after the first sentence and the
    // blank line before the address.
    EXPECT_EQ(alert->message(), "Your device could not send e-mail.  Please check e-mail configuration and try again."
                                "\n\n" + MakerAddresses::contactMail());
    EXPECT_EQ(alert->preferredStyle(), UIAlertController::Style::alert);
    // Asserted rather than expected, because the next line takes the first action and needs one to
    // be there.
    ASSERT_EQ(alert->actionTitles(), std::vector<std::string>{"OK"});
    EXPECT_EQ(alert->actions().front()->style(), UIAlertAction::Style::cancel);

    // The queue is not drained after this, so the alert has to be gone by the time the action
    // returns.
    EXPECT_TRUE(alert->performAction("OK"));
    EXPECT_EQ(panel->presentedViewController(), nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutControllerTests, EscapeClosesTheNoMailAlertOfThePanel) {
    FakeDesktopCommands commands;  // no xdg-email
    auto panel = showPanel();
    tap(panel->outlets().contactButton);
    ASSERT_NE(std::dynamic_pointer_cast<UIAlertController>(panel->presentedViewController()), nullptr);
    // True means that the window found something to close with the key.
    EXPECT_TRUE(window->escape());
    EXPECT_EQ(panel->presentedViewController(), nullptr);
}

TEST_F(AboutControllerTests, ContactWritesToTheMakerInTheMailProgram) {
    FakeDesktopCommands commands;
    // Added before the panel is shown, so that the contact button finds a mail program and
    // presents the composer instead of the alert.
    commands.add("xdg-email");
    auto panel = showPanel();
    tap(panel->outlets().contactButton);
    ASSERT_NE(std::dynamic_pointer_cast<MFMailComposeViewController>(panel->presentedViewController()), nullptr);
    // The composer closes some time after the tap, so the main queue is run until nothing is
    // presented. Only then are the command's arguments read.
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return !panel->presentedViewController(); })) << "the alert was never dismissed";
    EXPECT_EQ(commands.arguments("xdg-email"),
              (std::vector<std::string>{"--subject", "From Subhowl", MakerAddresses::contactMail()}));
}

TEST_F(AboutControllerTests, TheComposerIsDismissedHoweverItFinishes) {
    FakeDesktopCommands commands;  // none: the composer shown is closed by the test
    auto panel = showPanel();
    // A fresh composer for each result, all on the same panel, which also shows that one dismissal
    // leaves the panel able to present again.
    for (const auto result : {MFMailComposeResult::cancelled, MFMailComposeResult::sent, MFMailComposeResult::saved,
                              MFMailComposeResult::failed}) {
        SCOPED_TRACE(int(result));
        auto composer = std::make_shared<MFMailComposeViewController>();
        composer->setMailComposeDelegate(panel);
        panel->present(composer, false);
        // Without this check the null test after finish() would also pass if the composer had
        // never been presented.
        ASSERT_EQ(panel->presentedViewController(), composer);
        composer->finish(result);
        EXPECT_EQ(panel->presentedViewController(), nullptr);
        // The panel must stay in its window: the dismissal closes the composer and not the panel
        // beneath it.
        EXPECT_EQ(panel->view()->window(), window);
    }
}

TEST_F(AboutControllerTests, WebsiteVideoAndMoreAppsDoNothingInThePlugIn) {
    auto panel = showPanel();
    const auto& o = panel->outlets();
    // tap() fails on a missing outlet, so a button that is not connected cannot pass for one that
    // does nothing.
    for (const auto& outlet : {o.websiteButton, o.videoButton, o.moreAppsButton}) tap(outlet);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(panel->presentedViewController(), nullptr);
    // The root is checked as well, since a controller could be presented from the container
    // instead of the panel.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(MakerAddressesTests, OnlyAnAbsoluteURLIsOpened) {
    struct Case {
        std::string text;
        bool url;
    };
    for (const Case& c : {Case{"https://subhowl.example/", true}, Case{"http://a.example/path?q=1", true},
                          Case{"", false}, Case{"subhowl.example", false}, Case{"://subhowl.example", false},
                          Case{"https://", false}, Case{"-a://x", false}, Case{"https://a b.example", false},
                          Case{"https://a.example/\n", false}, Case{"ht tp://a.example", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakerAddresses::url(c.text).has_value(), c.url);
    }
    // The build's own settings: a contact address and a web address that opens.
    EXPECT_NE(MakerAddresses::contactMail().find('@'), std::string::npos);
    EXPECT_EQ(MakerAddresses::webURL(), MakerAddresses::webAddress());
}

}  // namespace
