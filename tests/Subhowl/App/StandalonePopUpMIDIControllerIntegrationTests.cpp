// The app's MIDI settings against real surroundings: "Don't Sleep" on an X display (the window's host keeps the
// screen saver away while it is on), and the buffer length on a JACK server of the test's own.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <memory>
#include <optional>

#include "AVAudioEngine.h"
#include "JackAudioDevice.h"
#include "JackTestServer.h"
#include "StandalonePopUpMIDIController.h"
#include "SXManager.h"
#include "StandaloneScene.h"
#include "SynthUIButton.h"
#include "UISegmentedControl.h"
#include "WaitFor.h"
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

class StandaloneBufferLengthTests : public StandaloneScene {
protected:
    void SetUp() override {
        StandaloneScene::SetUp();
        StandalonePopUpMIDIController::registerScene();
    }
    std::shared_ptr<UISegmentedControl> openBufferControl() {
        container->settingsButton()->callback()(1);
        drain();
        auto popUp = std::dynamic_pointer_cast<StandalonePopUpMIDIController>(container->presentedViewController());
        EXPECT_NE(popUp, nullptr);
        return popUp ? popUp->outlets().bufferSizeSegmentedControl.lock() : nullptr;
    }
    void closeSettings() {
        container->dismiss(false);
        drain();
    }

    // Made before the scene and gone after it: the app's client leaves before its server does.
    std::optional<JackTestServer> server;
};

TEST_F(StandaloneBufferLengthTests, TheControlShowsTheServersPeriodAndAChoiceAsksTheServerForIt) {
    server.emplace("period");
    auto client = server->connect("subhowl period test");
    ASSERT_NE(client, nullptr);
    auto watcher = server->connect("period watcher");
    ASSERT_NE(watcher, nullptr);
    AudioDevice::setDefaultFactory([client] { return JackAudioDevice::make(client); });
    // The stored 128 samples are the app's wish, not the server's period: starting changes no one's period.
    writeSettings({{"firstRun", false}, {"bufferLengthRawValue", 7}});
    launchApp();
    EXPECT_EQ(jack_get_buffer_size(watcher->handle()), 256u);
    auto control = openBufferControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selectedSegmentIndex(), 3) << "256 samples, as the server runs";

    // A choice asks the server, which the other clients hear of too, and shows what it granted.
    const struct {
        int segment;
        uint32_t samples;
    } choices[] = {{5, 1024}, {0, 32}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.samples);
        control->setSelectedSegmentIndex(choice.segment);
        control->sendActions(UIControlEvents::valueChanged);
        EXPECT_EQ(jack_get_buffer_size(watcher->handle()), choice.samples);
        EXPECT_EQ(control->selectedSegmentIndex(), choice.segment);
        EXPECT_EQ(savedSettings()["bufferLengthRawValue"], choice.segment + 5);
    }
    closeSettings();

    // A period set elsewhere is what the control shows when it opens again.
    ASSERT_EQ(jack_set_buffer_size(watcher->handle(), 512), 0);
    EXPECT_TRUE(waitFor([&] { return SXManager::engine()->device()->bufferSize() == 512; }));
    control = openBufferControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selectedSegmentIndex(), 4);
    closeSettings();
}

}  // namespace
