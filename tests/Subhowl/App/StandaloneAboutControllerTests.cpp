// The about panel as the standalone app shows it: website, video and more apps hand the maker's web address to
// the desktop's opener; contact behaves as in the plug-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDesktopCommands.h"
#include "MakerAddresses.h"
#include "PresetUIButton.h"
#include "StandaloneAboutController.h"
#include "SubhowlStoryboards.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UISceneFixture.h"
#include "UIStoryboard.h"

namespace {

// Builds the about panel straight from its storyboard, without the app's container, makes it the
// window's root and taps its buttons. Addresses are caught in `opened` by the opener that SetUp
// installs; the second test removes that opener to follow the path through the desktop's own
// command.
class StandaloneAboutControllerTests : public UISceneFixture {
protected:
    void SetUp() override {
        UISceneFixture::SetUp();
        SubhowlStoryboards::registerPanels();
        StandaloneAboutController::registerScenes();
        UIApplication::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this fixture and is shared by the whole process, so it is removed
        // before the fixture goes away.
        UIApplication::shared().setURLOpener(nullptr);
        UISceneFixture::TearDown();
    }
    void tap(const std::weak_ptr<PresetUIButton>& outlet) {
        auto button = outlet.lock();
        // In a helper this assertion ends only the helper: the test is marked failed but carries
        // on with its next line.
        ASSERT_NE(button, nullptr);
        window->tap(button->convert(CGPoint{button->bounds().midX(), button->bounds().midY()}, nullptr));
    }

    std::vector<std::string> opened;
};

TEST_F(StandaloneAboutControllerTests, TheWebButtonsOpenTheMakersAddressOnEveryDevice) {
    FakeDesktopCommands commands;  // no mail program
    for (const char* identifier : {"AboutController", "iPhoneAboutController"}) {
        SCOPED_TRACE(identifier);
        // Both devices share one fixture, so the list is emptied for the count of three below to
        // belong to this panel alone.
        opened.clear();
        auto panel = std::dynamic_pointer_cast<StandaloneAboutController>(
            UIStoryboard::make("About")->instantiateViewController(identifier));
        ASSERT_NE(panel, nullptr);
        window->setRootViewController(panel);
        // The buttons need their frames before a tap can be aimed at their middles.
        window->layoutIfNeeded();
        const auto& o = panel->outlets();
        for (const auto& outlet : {o.websiteButton, o.videoButton, o.moreAppsButton}) tap(outlet);
        // Three taps must give exactly three equal addresses; a dead button or a double opening
        // would change the length.
        EXPECT_EQ(opened, std::vector<std::string>(3, MakerAddresses::webAddress()));

        tap(o.contactButton);
        auto alert = std::dynamic_pointer_cast<UIAlertController>(panel->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), AboutController::mailUnavailableTitle);
        // Still three, so the contact button opened no web address on its way to the alert.
        EXPECT_EQ(opened.size(), 3u);
        alert->performAction("OK");
    }
}

TEST_F(StandaloneAboutControllerTests, TheWebButtonsRunXdgOpenAndShowTheAddressWhenNothingOpensIt) {
    // Takes away the opener from SetUp, which would otherwise catch the address before any command
    // ran.
    UIApplication::shared().setURLOpener(nullptr);
    FakeDesktopCommands commands;
    auto panel = std::dynamic_pointer_cast<StandaloneAboutController>(
        UIStoryboard::make("About")->instantiateViewController("AboutController"));
    window->setRootViewController(panel);
    window->layoutIfNeeded();
    const auto& o = panel->outlets();

    commands.add("xdg-open");
    tap(o.videoButton);
    const std::vector<std::string> address{MakerAddresses::webAddress()};
    EXPECT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return commands.arguments("xdg-open") == address; })) << "the address was never opened with xdg-open";
    // Time is given for a late alert to appear. Checked at once, its absence would prove little.
    advance(1);
    EXPECT_EQ(panel->presentedViewController(), nullptr);

    // The same command now fails, so the next tap must end in the alert and not in silence.
    commands.add("xdg-open", 3);  // no browser
    tap(o.websiteButton);
    ASSERT_TRUE(FakeDesktopCommands::runMainQueueUntil([&] { return panel->presentedViewController() != nullptr; })) << "no alert was presented";
    auto alert = std::dynamic_pointer_cast<UIAlertController>(panel->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), StandaloneAboutController::websiteUnopenedTitle);
    // Only the address is looked for, so the wording around it may change freely.
    EXPECT_NE(alert->message()->find(MakerAddresses::webAddress()), std::string::npos);
    alert->performAction("OK");
}

}  // namespace
