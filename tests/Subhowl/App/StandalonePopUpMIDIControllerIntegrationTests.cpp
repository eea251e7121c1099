// The app's MIDI settings against real surroundings: "Don't Sleep" on an X display (the window's host keeps the
// screen saver away while it is on), and the buffer length on a JACK server of the test's own.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AVAudioEngine.h"
#include "Conductor.h"
#include "JackAudioDevice.h"
#include "JackTestServer.h"
#include "MIDICell.h"
#include "MIDIInput.h"
#include "SXMIDI.h"
#include "SXMIDIListener.h"
#include "StandalonePopUpMIDIController.h"
#include "SXManager.h"
#include "StandaloneScene.h"
#include "SynthUIButton.h"
#include "UILabel.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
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

// The sources of the MIDI settings on a JACK server of the test's own, whose MIDI the app joins at start: a source
// whose port goes away shows faded and unticked, in the open pop-over and in one opened again, and its tick comes
// back with it unless the player unticked it. The process's MIDI server joins a JACK server once, as it is first
// used: this test wants a process of its own, as the integration tests each have.
class StandaloneMIDISourcesTests : public StandaloneScene {
protected:
    void SetUp() override {
        if (const char* before = std::getenv("JACK_DEFAULT_SERVER")) serverBefore = before;
        server.emplace("sources");
        setenv("JACK_DEFAULT_SERVER", server->name().c_str(), 1);
        StandaloneScene::SetUp();
        StandalonePopUpMIDIController::registerScene();
    }
    void TearDown() override {
        StandaloneScene::TearDown();
        if (serverBefore) setenv("JACK_DEFAULT_SERVER", serverBefore->c_str(), 1);
        else unsetenv("JACK_DEFAULT_SERVER");
    }
    std::optional<std::string> serverBefore;
    std::shared_ptr<StandalonePopUpMIDIController> openSettings() {
        container->settingsButton()->callback()(1);
        drain();
        return std::dynamic_pointer_cast<StandalonePopUpMIDIController>(container->presentedViewController());
    }
    // The row of the source named so, as the table shows it now.
    static std::shared_ptr<MIDICell> rowOf(const StandalonePopUpMIDIController& popUp, const std::string& name) {
        auto table = popUp.outlets().inputTable.lock();
        if (!table) return nullptr;
        table->layoutIfNeeded();
        for (int row = 0; row < table->numberOfRows(0); ++row) {
            auto cell = std::dynamic_pointer_cast<MIDICell>(table->cellForRow(IndexPath(row, 0)));
            if (cell && cell->cellLabel()->text() == name) return cell;
        }
        return nullptr;
    }
    // Whether the row shows the source there and ticked (true), gone and unticked (false), or something else.
    static std::optional<bool> shownThereAndTicked(const std::shared_ptr<MIDICell>& cell) {
        if (!cell) return std::nullopt;
        const bool ticked = cell->accessoryType() == UITableViewCell::AccessoryType::checkmark;
        const bool faded = cell->cellLabel()->alpha() == MIDICell::goneAlpha;
        if (ticked && !faded) return true;
        if (!ticked && faded) return false;
        return std::nullopt;
    }

    std::optional<JackTestServer> server;
};

// Told of each change of the MIDI setup after the app's conductor, which the hub tells first: how many changes it
// was told of while `holds` held, each then handled by the conductor whole.
class SetupChangesAfterTheConductor : public SXMIDIListener {
public:
    explicit SetupChangesAfterTheConductor(std::function<bool()> holds) : holds_(std::move(holds)) {}
    void receivedMIDISetupChange() override {
        if (holds_()) ++whileHolding;
    }
    std::atomic<int> whileHolding{0};

private:
    std::function<bool()> holds_;
};

TEST_F(StandaloneMIDISourcesTests, ASourceThatGoesShowsFadedAndUntickedAndItsTickComesBackWithIt) {
    auto client = server->connect("subhowl sources test");
    ASSERT_NE(client, nullptr);
    AudioDevice::setDefaultFactory([client] { return JackAudioDevice::make(client); });
    writeSettings({{"firstRun", false}});
    // The keyboard's program, with its MIDI port.
    std::shared_ptr<JackClient> keys;
    jack_port_t* port = nullptr;
    auto plugIn = [&] {
        keys = server->connect("keys");
        port = keys ? jack_port_register(keys->handle(), "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0)
                    : nullptr;
        return port != nullptr;
    };
    ASSERT_TRUE(plugIn());
    launchApp();
    const std::string name = "keys:midi_out";
    auto input = [&]() -> std::shared_ptr<MIDIInput> {
        for (const auto& i : container->conductor()->midiInputs())
            if (i->name() == name) return i;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return input() && jack_port_connected(port) > 0; })) << "the app opened the source";
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(shownThereAndTicked(rowOf(*popUp, name)), true);

    // Gone with its program: the open pop-over shows it at once, and so does one opened again.
    keys->close();
    EXPECT_TRUE(waitFor([&] {
        drain();
        return shownThereAndTicked(rowOf(*popUp, name)) == false;
    }));
    container->dismiss(false);
    popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(shownThereAndTicked(rowOf(*popUp, name)), false);
    savePicture("popovers", "midi_settings_source_gone");

    // Back under its name: ticked again, and connected.
    ASSERT_TRUE(plugIn());
    EXPECT_TRUE(waitFor([&] {
        drain();
        return shownThereAndTicked(rowOf(*popUp, name)) == true && jack_port_connected(port) > 0;
    }));

    // Unticked by the player, it stays unticked through going (its port alone, this time) and coming back, and is
    // not connected.
    auto table = popUp->outlets().inputTable.lock();
    ASSERT_NE(table, nullptr);
    popUp->didSelectRow(*table, *table->indexPath(*rowOf(*popUp, name)));
    EXPECT_FALSE(input()->isOpen());
    EXPECT_TRUE(waitFor([&] { return jack_port_connected(port) == 0; }));
    jack_port_unregister(keys->handle(), port);
    EXPECT_TRUE(waitFor([&] {
        drain();
        return !input()->isPresent();
    }));
    const auto midi = container->conductor()->midi();
    const auto back = std::make_shared<SetupChangesAfterTheConductor>([&] { return input()->isPresent(); });
    midi->addListener(back);
    port = jack_port_register(keys->handle(), "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    ASSERT_NE(port, nullptr);
    // Checked once the conductor has handled the change that brought it back (and opened what it opens then).
    EXPECT_TRUE(waitFor([&] {
        drain();
        return back->whileHolding > 0;
    }));
    midi->removeListener(back);
    drain();
    const auto row = rowOf(*popUp, name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessoryType(), UITableViewCell::AccessoryType::none);
    EXPECT_EQ(row->cellLabel()->alpha(), 1);
    EXPECT_EQ(jack_port_connected(port), 0);
    container->dismiss(false);
    keys->close();
}

}  // namespace
