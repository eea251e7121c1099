// The app's container on a JACK server of the test's own, which the test takes away while a key is held, or starts
// after the app: what the player sees and hears then.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "Conductor.h"
#include "JackAudioDevice.h"
#include "JackTestServer.h"
#include "MainController.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "StandaloneScene.h"
#include "SynthKeyboard.h"
#include "UILabel.h"
#include "VUMeter.h"
#include "WaitFor.h"

namespace {

class StandaloneServerLossTests : public StandaloneScene {
protected:
    // Made before the scene and gone after it: the app's client leaves before its server does.
    std::optional<JackTestServer> server;
};

TEST_F(StandaloneServerLossTests, AServerGoneEndsTheHeldNoteLetsTheMetersFallAndSaysSoOverThePanels) {
    server.emplace("loss");
    auto client = server->connect("subhowl loss test");
    ASSERT_NE(client, nullptr);
    AudioDevice::setDefaultFactory([client] { return JackAudioDevice::make(client); });
    writeSettings({{"firstRun", false}});
    launchApp();
    EXPECT_EQ(app()->silenceBanner(), nullptr) << "playing: no banner";
    auto keyboard = container->keyboardView();
    RenderProbe::render(*window, 1);  // the keyboard lays itself out as it draws
    const CGFloat keyWidth = keyboard->oneOctaveSize().width / 7;
    const CGPoint c3 = keyboard->convert(CGPoint{7.5 * keyWidth, keyboard->bounds().height() - 24}, nullptr);
    window->touchDown(c3);
    EXPECT_EQ(keyboard->onKeys(), (std::set<std::uint8_t>{48}));
    const auto tracker = container->conductor()->subhowl()->ampTracker();
    ASSERT_TRUE(waitFor([&] {
        drain();
        return tracker->amplitude() > 0.01;
    })) << "the held key sounds on the server";
    const auto meter = container->mainController()->outlets().vuMeterLeft.lock();
    ASSERT_NE(meter, nullptr);
    advance(MeteredControlPanel::meterInterval);
    EXPECT_GT(meter->value(), 0);

    server->stop();
    ASSERT_TRUE(waitFor([&] {
        drain();
        return app()->outputStatus()->isSilent();
    }));
    container->conductor()->audioQueue()->sync([] {});
    drain();
    const auto banner = app()->silenceBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_NE(banner->superview(), nullptr);
    EXPECT_EQ(banner->text(), StandaloneParentController::silenceText);
    EXPECT_TRUE(keyboard->onKeys().empty()) << "the held key let go";
    EXPECT_EQ(tracker->amplitude(), 0);
    advance(MeteredControlPanel::meterInterval);
    EXPECT_EQ(meter->value(), 0) << "the meters fell";
    savePicture("app", "server_gone");
}

// Launched while no server runs, the app plays silent on the waiting device's clock (44100 Hz). The first server
// started under its name (48000 Hz) is joined at that server's rate, as one that comes back is: the shared format,
// the instrument's nodes and the engine's output all run at 48000 Hz, so nothing is converted on the way out, and a
// held key is heard.
TEST_F(StandaloneServerLossTests, AServerStartedAfterTheAppIsJoinedAtItsRateAndAHeldKeyIsHeard) {
    const std::string suffix = "later";
    const JackServerNamed named(suffix + "-" + std::to_string(getpid()));
    AudioDevice::setDefaultFactory([] { return JackAudioDevice::makeOnSharedClient(); });
    writeSettings({{"firstRun", false}});
    launchApp();
    ASSERT_TRUE(app()->outputStatus()->isSilent());
    ASSERT_EQ(SXManager::engine()->device()->sampleRate(), 44100);

    server.emplace(suffix);
    ASSERT_NE(server->connect("watcher"), nullptr);
    ASSERT_TRUE(waitFor([&] {
        drain();
        return !app()->outputStatus()->isSilent() && SXManager::engine()->isRunning();
    })) << "the app did not join the server";
    const auto engine = SXManager::engine();
    const auto instrument = container->conductor()->subhowl();
    EXPECT_EQ(engine->device()->sampleRate(), 48000);
    EXPECT_EQ(SXSettings::sampleRate(), 48000);
    EXPECT_EQ(instrument->finalDCBlock()->avAudioNode()->outputFormat(0).sampleRate(), 48000);
    EXPECT_EQ(engine->outputNode()->inputFormat(0).sampleRate(), 48000);
    EXPECT_EQ(engine->outputNode()->outputFormat(0).sampleRate(), 48000);

    auto keyboard = container->keyboardView();
    RenderProbe::render(*window, 1);  // the keyboard lays itself out as it draws
    const CGFloat keyWidth = keyboard->oneOctaveSize().width / 7;
    window->touchDown(keyboard->convert(CGPoint{7.5 * keyWidth, keyboard->bounds().height() - 24}, nullptr));
    EXPECT_TRUE(waitFor([&] {
        drain();
        return instrument->ampTracker()->amplitude() > 0.01;
    })) << "the held key sounds on the server";
}

}  // namespace
