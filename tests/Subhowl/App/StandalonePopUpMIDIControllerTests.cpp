// The app's MIDI settings pop-over: "Don't Sleep" keeps the display and the sound awake, and the switches show
// the idle timer and the background-audio flag.
#include <gtest/gtest.h>

#include "../PopUpControllers/PopUpPictures.h"
#include "StandalonePopUpMIDIController.h"
#include "StandaloneScene.h"
#include "SynthUIButton.h"
#include "ToggleSwitch.h"
#include "UIAlertController.h"
#include "UILabel.h"

namespace {

// Opens the settings the way the app does, through the container's settings button, so each
// opening builds its switches from the state kept outside the pop-over. That is what lets the
// tests check that a choice survives closing.
class StandalonePopUpMIDIControllerTests : public StandaloneScene {
protected:
    void SetUp() override {
        StandaloneScene::SetUp();
        StandalonePopUpMIDIController::registerScene();
    }
    void TearDown() override {
        // The idle timer's flag belongs to the shared application, not to the scene, so a test
        // that ends with "Don't Sleep" on would hand it to the next one.
        UIApplication::shared().setIdleTimerDisabled(false);
        StandaloneScene::TearDown();
    }
    std::shared_ptr<StandalonePopUpMIDIController> openSettings() {
        container->settingsButton()->callback()(1);
        drain();
        auto popUp = std::dynamic_pointer_cast<StandalonePopUpMIDIController>(container->presentedViewController());
        // An expectation, because googletest's fatal assertions need a function that returns void.
        // Null can therefore be returned, and callers have to check before they use the result.
        EXPECT_NE(popUp, nullptr);
        return popUp;
    }
    void closeSettings() {
        container->dismiss(false);
        drain();
    }
    void tap(const UIView& view) {
        // The view's centre in the window's coordinates, so the tap goes through the window's own
        // hit testing rather than straight to the switch.
        window->tap(view.convert(CGPoint{view.bounds().width() / 2, view.bounds().height() / 2}, nullptr));
        drain();
    }
    // The background-audio switch and its label must fade together, so one alpha stands for both:
    // 1 when they are shown, 0 while "Don't Sleep" hides them.
    static double shown(const StandalonePopUpMIDIController& popUp) {
        const auto toggle = popUp.outlets().backgroundAudioToggle.lock();
        const auto label = popUp.outlets().energyLabel.lock();
        EXPECT_EQ(toggle->alpha(), label->alpha());
        return toggle->alpha();
    }
    void picture(const std::string& name) { writePopOverPicture(*window, name); }
};

TEST_F(StandalonePopUpMIDIControllerTests, DontSleepDisablesTheIdleTimerHidesBackgroundAudioAndIsKeptOnReopening) {
    writeSettings({{"firstRun", false}});
    launchApp();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    auto sleep = popUp->outlets().sleepToggle.lock();
    EXPECT_FALSE(sleep->isOn());
    EXPECT_EQ(shown(*popUp), 1);

    tap(*sleep);
    EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    EXPECT_EQ(shown(*popUp), 0);
    auto alert = std::dynamic_pointer_cast<UIAlertController>(popUp->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Don't Sleep Mode");
    EXPECT_EQ(alert->message(), StandalonePopUpMIDIController::dontSleepMessage);
    EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Ok"});
    picture("midi_settings_dont_sleep_alert");
    // The alert has to be answered before the next picture, which is of the pop-over itself with
    // the switch on.
    ASSERT_TRUE(alert->performAction("Ok"));
    picture("midi_settings_dont_sleep_on");
    // The background-audio setting itself is left as it was.
    EXPECT_FALSE(container->conductor()->backgroundAudioEnabled());
    closeSettings();

    // A new opening must take its state from the idle timer, so the switch is on and the
    // background-audio row hidden from the start.
    popUp = openSettings();
    EXPECT_TRUE(popUp->outlets().sleepToggle.lock()->isOn());
    EXPECT_EQ(shown(*popUp), 0);
    tap(*popUp->outlets().sleepToggle.lock());
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    EXPECT_EQ(shown(*popUp), 1);
    // Turning the mode off brings no alert; the message belongs to turning it on.
    EXPECT_EQ(popUp->presentedViewController(), nullptr);
    closeSettings();

    popUp = openSettings();
    EXPECT_FALSE(popUp->outlets().sleepToggle.lock()->isOn());
}

TEST_F(StandalonePopUpMIDIControllerTests, TheBackgroundAudioSwitchShowsTheConductorsFlag) {
    // Both values are tried, so a switch stuck at its default position would fail one of them.
    for (const bool on : {true, false}) {
        writeSettings({{"firstRun", false}, {"backgroundAudioOn", on}});
        launchApp();
        auto popUp = openSettings();
        ASSERT_NE(popUp, nullptr);
        EXPECT_EQ(popUp->outlets().backgroundAudioToggle.lock()->isOn(), on);
        SXManager::midi()->clearListeners();
        container->conductor()->audioQueue()->sync([] {});
        window.reset();
        container.reset();
    }
}

// While "Don't Sleep" is on the engine runs through a hidden window; once it is off, hiding sleeps again.
TEST_F(StandalonePopUpMIDIControllerTests, DontSleepKeepsTheEngineRunningWhileTheWindowIsHidden) {
    // Background audio is off, so "Don't Sleep" is what keeps the engine running in the first case
    // below.
    writeSettings({{"firstRun", false}, {"backgroundAudioOn", false}});
    launchApp();
    auto popUp = openSettings();
    ASSERT_NE(popUp, nullptr);
    // Both cases run in one launch, on before off, so the second also shows that switching the
    // mode off restores sleeping on hide.
    const struct {
        bool dontSleep;
        const char* hidden;
        const char* shown;
    } cases[] = {{true, "", ""}, {false, "stop", "start"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dontSleep);
        // The action is called directly, which sets the mode to a given value whatever the switch
        // shows.
        popUp->sleepModeToggled(c.dontSleep ? 1 : 0);
        // Empties the log after the toggle, so the strings below cover just the hiding and the
        // showing of the window.
        loggingDevice()->take();
        UIApplication::shared().windowVisibilityChanged(false);
        EXPECT_EQ(loggingDevice()->take(), c.hidden);
        EXPECT_EQ(SXManager::engine()->isRunning(), c.dontSleep);
        EXPECT_EQ(container->conductor()->isSleeping(), !c.dontSleep);
        UIApplication::shared().windowVisibilityChanged(true);
        EXPECT_EQ(loggingDevice()->take(), c.shown);
        EXPECT_TRUE(SXManager::engine()->isRunning());
    }
    // "Don't Sleep" gets its effect without turning on the background-audio setting, so the
    // player's own choice is unchanged afterwards.
    EXPECT_FALSE(container->conductor()->backgroundAudioEnabled());
}

}  // namespace
