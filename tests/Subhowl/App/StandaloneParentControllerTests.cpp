// The app's own start-up of the main container, its session and route handling, sleep and wake, off-screen on
// a logging null device.
#include <gtest/gtest.h>

#include <memory>

#include "AppAudioSession.h"
#include "AudioOutputStatus.h"
#include "ConductorAppObservers.h"
#include "KeyboardContainer.h"
#include "MainController.h"
#include "SXBluetoothMIDIButton.h"
#include "NotificationCenter.h"
#include "SignalAnalysis.h"
#include "StandaloneScene.h"
#include "SynthKeyboard.h"
#include "UIAlertController.h"
#include "WaitFor.h"

namespace {

// Settings are written before each launch, because the container takes them up as it starts. A
// test that launches in a loop tears each case down in the same order: MIDI listeners cleared, the
// conductor's queue waited for, then the window and the container released, so the next launch
// starts without the last one's objects.
class StandaloneParentControllerTests : public StandaloneScene {
protected:
    // How often the engine announced a start since the count began.
    int engineStarts() const { return *starts; }
    void countEngineStarts() {
        *starts = 0;
        auto counter = starts;
        startToken = NotificationCenter::defaultCenter().addObserver(SXEngineStarted, nullptr,
                                                                     [counter](const Notification&) { ++*counter; });
    }
    void TearDown() override {
        if (startToken) NotificationCenter::defaultCenter().removeObserver(startToken);
        StandaloneScene::TearDown();
    }
    std::shared_ptr<int> starts = std::make_shared<int>(0);
    NotificationCenter::ObserverToken startToken;
};

TEST_F(StandaloneParentControllerTests, LoadingStartsTheInstrumentWithTheKeyboardInPlay) {
    writeSettings({{"firstRun", false}});
    launchApp();
    auto conductor = container->conductor();
    ASSERT_NE(conductor, nullptr);
    EXPECT_TRUE(SXManager::engine()->isRunning());
    EXPECT_EQ(SXManager::output(), conductor->subhowl()->finalDCBlock());
    EXPECT_FALSE(container->keyboardContainerView()->isHidden());
    EXPECT_TRUE(container->keyboardContainerView()->isUserInteractionEnabled());
    EXPECT_EQ(container->keyboardView()->delegate(), conductor);
    EXPECT_EQ(container->mainController()->conductor(), conductor);
    EXPECT_EQ(container->presetsController()->conductor(), conductor);
    const auto listeners = conductor->midi()->listeners();
    // Asserted rather than expected, so that a shorter list ends the test here instead of being
    // indexed past its end below.
    ASSERT_EQ(listeners.size(), 2u);
    EXPECT_EQ(listeners[0], conductor);
    EXPECT_EQ(listeners[1], container);
    EXPECT_EQ(container->bluetoothButton()->realSuperView(), container->view());
    EXPECT_EQ(session()->category(), AVAudioSessionCategoryPlayback);
    EXPECT_TRUE(SXSettings::playbackWhileMuted());

    // A key held on the screen sounds: the note reaches the bank through the conductor's queue.
    auto keyboard = container->keyboardView();
    auto device = loggingDevice();
    // The device is pumped by hand, so nothing is rendered between these calls. This first stretch
    // gives the silent baseline, which shows that the sound measured later comes from the key.
    device->pump(4);
    EXPECT_LT(SignalAnalysis::peak(device->lastOutput()[0]), 1e-6);
    // The point lies 30 in from the keyboard's left edge and 20 up from its bottom, converted to
    // the window's coordinates because the touch is sent through the window.
    auto finger = window->touchDown(keyboard->convert(CGPoint{30, keyboard->bounds().height() - 20}, nullptr));
    // An empty block run with sync returns once the work queued before it is done. Without this
    // wait the device could be pumped before the note has reached the bank.
    conductor->audioQueue()->sync([] {});
    device->pump(20);
    EXPECT_GT(SignalAnalysis::peak(device->lastOutput()[0]), 0.01);
    window->touchUp(finger, finger->location(nullptr));
    // The whole list is compared, so a further line, a repeated title or the two in the other
    // order would fail as well.
    EXPECT_EQ(reported, (std::vector<std::string>{AudioOutputStatus::noServerLine(),
                                                  std::string("title: ") + AudioOutputStatus::silentTitle}));
}

TEST_F(StandaloneParentControllerTests, ARunningEngineIsRestartedAtTheDevicesRate) {
    // The rate goes to devices made from now on, so it has to be set before the engine is first
    // asked for. It differs from the 44100 of the scene's set-up, so a rate left at that default
    // would show.
    useDeviceRate(48000);
    // The engine runs with no output before the app exists, which puts the launch on the path
    // where it finds an engine already started.
    SXManager::setOutput(nullptr);
    SXManager::start();
    ASSERT_TRUE(SXManager::engine()->isRunning());
    // Throws away the calls logged by the start above, so that the next take holds the launch's
    // own calls.
    loggingDevice()->take();
    writeSettings({{"firstRun", false}});
    launchApp();
    // Exactly one stop followed by one start: a second restart during loading would lengthen the
    // string and fail.
    EXPECT_EQ(loggingDevice()->take(), "stop start");
    EXPECT_EQ(SXSettings::sampleRate(), 48000);
    EXPECT_TRUE(SXManager::engine()->isRunning());
    EXPECT_EQ(container->conductor()->subhowl()->finalDCBlock()->avAudioNode()->outputFormat(0).sampleRate(), 48000);
}

TEST_F(StandaloneParentControllerTests, TheLastPresetIsRestoredByItsPosition) {
    std::vector<std::shared_ptr<SubhowlPreset>> list;
    for (const char* name : {"Zero", "One", "Two"}) {
        list.push_back(SubhowlPreset::make(name));
        // The size is read after the push, so the positions run from 0: "Zero" is added first and
        // gets 1 - 1 = 0, "Two" gets 3 - 1 = 2.
        list.back()->setPosition(std::int64_t(list.size()) - 1);
    }
    // The stored order is now Two, One, Zero. Index 0 must still give "Zero", where a lookup by
    // place in the list would give "Two"; "One" sits in the middle and could not tell the two
    // apart.
    std::swap(list[0], list[2]);  // stored order is not position order
    presets->setPresets(list);
    // Index 7 matches no position, and the expected result is no current preset rather than a
    // fallback to some other one.
    const struct {
        int index;
        const char* restored;
    } cases[] = {{1, "One"}, {0, "Zero"}, {2, "Two"}, {7, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        writeSettings({{"firstRun", false}, {"currentPresetIndex", c.index}});
        launchApp();
        auto current = container->conductor()->currentPreset();
        if (c.restored) {
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->name(), c.restored);
        } else {
            EXPECT_EQ(current, nullptr);
        }
        // The MIDI object is reached through SXManager and outlives the case, so the listeners
        // that this launch added are taken off by hand.
        SXManager::midi()->clearListeners();
        // Lets work already queued by the conductor finish before the objects it may use are
        // released.
        container->conductor()->audioQueue()->sync([] {});
        window.reset();
        container.reset();
    }
}

TEST_F(StandaloneParentControllerTests, TheHeadphonesNoticeComesOnTheThirdLaunchOnAPhoneOnly) {
    // The stored number counts the launches before this one, so 2 means that this is the third.
    // With 3 stored the notice stays away, so it is not repeated on later launches.
    const struct {
        UIUserInterfaceIdiom idiom;
        int launches;
        bool shown;
    } cases[] = {{UIUserInterfaceIdiom::phone, 2, true},
                 {UIUserInterfaceIdiom::phone, 1, false},
                 {UIUserInterfaceIdiom::phone, 3, false},
                 {UIUserInterfaceIdiom::pad, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "launches " << c.launches << (c.idiom == UIUserInterfaceIdiom::phone ? " phone" : " pad"));
        UIDevice::current().setUserInterfaceIdiom(c.idiom);
        writeSettings({{"firstRun", false}, {"launches", c.launches}});
        launchApp();
        // The two steps bracket the delay: nothing is presented after 0.9 seconds, and the notice
        // must be there by 0.9 + 0.2 = 1.1.
        advance(0.9);
        EXPECT_EQ(container->presentedViewController(), nullptr);
        advance(0.2);
        // The cast gives null both when nothing is presented and when something other than an
        // alert is, so the cases without a notice rule out an alert and no more.
        auto alert = std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController());
        EXPECT_EQ(alert != nullptr, c.shown);
        if (alert) {
            EXPECT_EQ(alert->alertTitle(), "BOOM BASS! \U0001F60A");
            EXPECT_EQ(alert->message(), std::string(StandaloneParentController::headphonesMessage));
            EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Ok"});
            EXPECT_EQ(alert->preferredStyle(), UIAlertController::Style::alert);
        }
        SXManager::midi()->clearListeners();
        container->conductor()->audioQueue()->sync([] {});
        // Drops blocks still waiting on the main queue, so that nothing delayed by this case runs
        // when the next one advances the time.
        DispatchQueue::main().removeAll();
        window.reset();
        container.reset();
    }
}

TEST_F(StandaloneParentControllerTests, ThePadsLayoutIsScaledToTheScreensHeight) {
    // The scale is the height divided by 768: 1024 / 768 = 4/3 and 600 / 768 = 0.78125. The last
    // case keeps the width at 1024, so a scale taken from the width would give 1 and fail.
    const struct {
        CGFloat width, height, scale;
    } cases[] = {{1024, 768, 1}, {1366, 1024, 4.0 / 3}, {1024, 600, 600.0 / 768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Set before the launch, since the layout is scaled while the app loads.
        UIScreen::main().setBounds({0, 0, c.width, c.height});
        writeSettings({{"firstRun", false}});
        launchApp();
        const auto transform = container->view()->transform();
        EXPECT_NEAR(transform.a, c.scale, 1e-9);
        EXPECT_NEAR(transform.d, c.scale, 1e-9);
        // A view's transform works about its centre, so scaling alone would shift the top left
        // corner. The origin at 0, 0 shows that the scaled view is still placed in the screen's
        // corner.
        const CGRect frame = container->view()->frame();
        EXPECT_EQ(frame.origin.x, 0);
        EXPECT_EQ(frame.origin.y, 0);
        SXManager::midi()->clearListeners();
        container->conductor()->audioQueue()->sync([] {});
        window.reset();
        container.reset();
    }
    // The phone's layout keeps its size.
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
    // By the pad's rule this height would give 375 / 768, about 0.49, so a scale of 1 shows that
    // the rule is not applied to the phone.
    UIScreen::main().setBounds({0, 0, 812, 375});
    launchApp();
    EXPECT_EQ(container->view()->transform().a, 1);
}

TEST_F(StandaloneParentControllerTests, RouteChangesOfAnOutputRestartTheEngineAndEveryReasonIsPosted) {
    writeSettings({{"firstRun", false}});
    launchApp();
    auto conductor = container->conductor();
    // The count is shared with the observer's closure by value, so it stays valid for as long as
    // the observer is registered.
    auto posted = std::make_shared<int>(0);
    auto token = LocalNotificationCenter::shared()->center().addObserver(
        LocalNotificationCenter::audioRouteChange(), conductor.get(), [posted](const Notification&) { ++*posted; });
    // Reasons 1 and 2 restart the engine and are posted on; 3 and 8 are posted on but leave the
    // engine alone. Without a reason neither happens, and a line is printed instead.
    const struct {
        // The type matters as much as the value: the reason is put into the info as an unsigned
        // long, and it is recognised in that type.
        std::optional<unsigned long> reason;
        const char* engine;
        int posts;
    } cases[] = {{1, "stop start", 1}, {2, "stop start", 1}, {3, "", 1}, {8, "", 1}, {std::nullopt, "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason ? std::to_string(*c.reason) : "no reason");
        loggingDevice()->take();
        *posted = 0;
        Notification::UserInfo info;
        if (c.reason) info[AVAudioSessionRouteChangeReasonKey] = *c.reason;
        // The capture surrounds just the post, so the text searched below was printed while the
        // notification was handled.
        testing::internal::CaptureStderr();
        NotificationCenter::defaultCenter().post(AVAudioSessionRouteChangeNotification, session().get(), info);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loggingDevice()->take(), c.engine);
        EXPECT_TRUE(SXManager::engine()->isRunning());
        EXPECT_EQ(*posted, c.posts);
        EXPECT_EQ(printed.find("deboog: Got a ROUTE CHANGE but non-standard info ") != std::string::npos,
                  !c.reason);
    }
    // A reason of another type is no reason.
    testing::internal::CaptureStderr();
    // The literal 1 is stored as an int. As an unsigned long the same number restarts the engine
    // in the first case above.
    NotificationCenter::defaultCenter().post(AVAudioSessionRouteChangeNotification, nullptr,
                                             {{AVAudioSessionRouteChangeReasonKey, 1}});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("deboog: "), std::string::npos);
    // The last case left the count at 0, so this shows that the post just made was not passed on.
    EXPECT_EQ(*posted, 0);
    LocalNotificationCenter::shared()->center().removeObserver(token);
}

TEST_F(StandaloneParentControllerTests, PlayingWhileMutedIsSetEvenWhenTheCategoryIsRefused) {
    session()->setFailure(AVAudioSession::Operation::setCategory, NSError::withStatus(-50, "refused"));
    // Cleared first, so that the true found below must have been set by the call whose category
    // was refused.
    SXSettings::setPlaybackWhileMuted(false);
    AppAudioSession::configureAudioSession();
    EXPECT_TRUE(SXSettings::playbackWhileMuted());
    EXPECT_NE(session()->category(), AVAudioSessionCategoryPlayback);
    session()->clearFailure(AVAudioSession::Operation::setCategory);
    // The refusal is not remembered: a second call asks for the category again and gets it.
    AppAudioSession::configureAudioSession();
    EXPECT_EQ(session()->category(), AVAudioSessionCategoryPlayback);
}

// The window host tells the application when its window is unmapped (minimised, hidden) and mapped again.
// A controller learned in a plug-in instance's window and saved reaches the app as it runs, so that the app's next save
// (after a preset load) keeps it rather than writing its own older bindings over it.
TEST_F(StandaloneParentControllerTests, TheAppsLearnedControllersFollowASaveOfAPlugInInstance) {
    writeSettings({{"firstRun", false}, {"midiCCs", {{{"identifier", "subhowlvolumeControl"}, {"ccs", {20}}}}}});
    launchApp();
    auto conductor = container->conductor();
    ASSERT_NE(conductor, nullptr);
    EXPECT_EQ(conductor->volumeMasterControl()->midiControllers(), std::vector<std::uint8_t>{20});
    // Stands for the other instance's save: the settings change from controller 20 to 21 while the
    // app is running, with no new launch.
    writeSettings({{"firstRun", false}, {"midiCCs", {{{"identifier", "subhowlvolumeControl"}, {"ccs", {21}}}}}});
    // The change need not have arrived when the write returns, so the bindings are polled, with
    // the pending work drained before each look.
    EXPECT_TRUE(waitFor([&] {
        drain();
        return conductor->volumeMasterControl()->midiControllers() == std::vector<std::uint8_t>{21};
    }));
}

TEST_F(StandaloneParentControllerTests, HidingTheWindowSleepsUnlessBackgroundAudioIsOn) {
    const struct {
        bool background;
        const char* hidden;
        const char* shown;
    } cases[] = {{false, "stop", "start"}, {true, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.background);
        writeSettings({{"firstRun", false}, {"backgroundAudioOn", c.background}});
        launchApp();
        // Discards the start logged by the launch, leaving the log empty before the window is
        // hidden.
        loggingDevice()->take();
        UIApplication::shared().windowVisibilityChanged(false);
        EXPECT_EQ(loggingDevice()->take(), c.hidden);
        EXPECT_EQ(container->conductor()->isSleeping(), !c.background);
        EXPECT_EQ(SXManager::engine()->isRunning(), c.background);
        UIApplication::shared().windowVisibilityChanged(true);
        EXPECT_EQ(loggingDevice()->take(), c.shown);
        EXPECT_FALSE(container->conductor()->isSleeping());
        EXPECT_TRUE(SXManager::engine()->isRunning());
        SXManager::midi()->clearListeners();
        container->conductor()->audioQueue()->sync([] {});
        window.reset();
        container.reset();
    }
    // The observers go with the container that owns the conductor.
    loggingDevice()->take();
    UIApplication::shared().windowVisibilityChanged(false);
    UIApplication::shared().windowVisibilityChanged(true);
    EXPECT_EQ(loggingDevice()->take(), "");
}

}  // namespace
