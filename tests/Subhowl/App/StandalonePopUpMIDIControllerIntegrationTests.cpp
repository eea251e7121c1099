// The app's "Don't Sleep" on a real X display: the window's host keeps the screen saver away while it is on.
#include <gtest/gtest.h>

#include <memory>

#include "StandalonePopUpMIDIController.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "UIWindowHost.h"
#include "XTestClient.h"

namespace {

class StandalonePopUpMIDIControllerIntegrationTests : public XDisplayTest {};

TEST_F(StandalonePopUpMIDIControllerIntegrationTests, DontSleepInhibitsTheScreenSaverOfTheShownWindow) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 660, 330));
    auto popUp = std::make_shared<StandalonePopUpMIDIController>();
    window->setRootViewController(popUp);
    window->makeKeyAndVisible();
    auto host = UIWindowHost::open(window, {.title = "Don't Sleep test", .parent = std::nullopt, .display = ""});
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
    EXPECT_FALSE(host->isScreenSaverInhibited());

    popUp->sleepModeToggled(1);
    EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    EXPECT_TRUE(host->isScreenSaverInhibited());
    popUp->sleepModeToggled(0);
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    EXPECT_FALSE(host->isScreenSaverInhibited());

    host->close();
    UIApplication::shared().setKeyWindow(nullptr);
}

}  // namespace
