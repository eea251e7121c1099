// The main panel: its bindings, the sound arrows and name, the meters on the clock.
#include <gtest/gtest.h>

#include "AudioConstants.h"
#include "MainPanelScene.h"
#include "NotificationCenter.h"
#include "ParameterPanelFixture.h"
#include "Timer.h"
#include "UIApplicationState.h"
#include "UIDeviceModelName.h"
#include "UILabel.h"
#include "UIStoryboard.h"
#include "VUMeter.h"

namespace {

using P = BaseParameter;

// A main panel whose synth's amplitude the test sets.
class LevelMainController : public MainController {
public:
    // Static because the storyboard makes the panel and the test sets the level before one exists.
    // The value outlives a test, so a test that uses this panel sets it first through
    // useLevelPanel.
    static inline double level = 0;

protected:
    double currentAmplitude() const override { return level; }
};

class MainControllerTests : public ParameterPanelFixture {
protected:
    // Must run before launch: the registered closure makes the panel only when the storyboard asks
    // for the scene, so a panel already on screen would keep its own amplitude.
    void useLevelPanel(double level) {
        LevelMainController::level = level;
        UIStoryboard::registerScene("MainPanel", "MainController", [] {
            auto panel = std::make_shared<LevelMainController>();
            panel->setViewBuilder([](UIViewController& c) { return MainPanelScene::build(static_cast<MainController&>(c)); });
            return std::static_pointer_cast<UIViewController>(panel);
        }, true);
    }
    std::string soundName() { return mainPanel().outlets().soundSourceLabel.lock()->text(); }
    std::vector<float> meters() {
        const auto& o = mainPanel().outlets();
        return {o.vuMeterLeft.lock()->value(), o.vuMeterRight.lock()->value(), o.tinyVULeft.lock()->value()};
    }
};

TEST_F(MainControllerTests, EachControlIsBoundToItsParameterInTheListsOrder) {
    launchWithConductor();
    std::vector<BaseParameter> bound;
    for (const auto& control : mainPanel().controls()) bound.push_back(control->parameter()->baseParameter());
    EXPECT_EQ(bound, (std::vector<BaseParameter>{P::volume, P::length, P::modDepth, P::modTime, P::glide,
                                                  P::distortEnable, P::distortAmount, P::superSustainEnable}));
    // The waveform parameter has no control in the list above; the arrows change it instead.
    EXPECT_EQ(mainPanel().parameters().back(), P::waveform);
}

TEST_F(MainControllerTests, TheArrowsWrapOverTheSoundsAndShowTheNameBeforeNOTE) {
    launchWithConductor();  // three sounds: "Sub A NOTE 36" ...
    struct Case {
        bool right;
        std::int64_t index;
        std::string name;
    };
    // The cases run on from one another, starting at sound 0 of three: left wraps to 2, left goes
    // to 1, right to 2, and right wraps to 0. Reordering them changes the expected indices.
    for (const Case& c : {Case{false, 2, "Sub C"}, Case{false, 1, "Sub B"}, Case{true, 2, "Sub C"},
                          Case{true, 0, "Sub A"}}) {
        c.right ? mainPanel().rightButtonPressed() : mainPanel().leftButtonPressed();
        EXPECT_EQ(soundName(), c.name);  // at once, before the queue sets the sound
        // The empty block returns once the work queued before it has run, so the index and the
        // parameter can be read without a race.
        conductor->audioQueue()->sync([] {});
        EXPECT_EQ(conductor->currentSoundIndex(), c.index);
        EXPECT_EQ(value(P::waveform), float(c.index));
        // Runs what the change left on the main queue; a late update must not replace the name
        // already shown.
        drain();
        EXPECT_EQ(soundName(), c.name);
    }
}

TEST_F(MainControllerTests, TheArrowsWrapOverTheBanksTenWaves) {
    useTheBuildsWaves();
    launchWithConductor();
    ASSERT_EQ(AudioConstants::soundURLs().size(), 10u);
    // From sound 0 the left arrow wraps to the last of ten, index 9; the right arrow below wraps
    // back to 0.
    mainPanel().leftButtonPressed();
    conductor->audioQueue()->sync([] {});
    EXPECT_EQ(conductor->currentSoundIndex(), 9);
    EXPECT_EQ(soundName(), "10 Formant Bass");
    mainPanel().rightButtonPressed();
    conductor->audioQueue()->sync([] {});
    EXPECT_EQ(conductor->currentSoundIndex(), 0);
    EXPECT_EQ(soundName(), "01 Pure Sine");
}

TEST_F(MainControllerTests, ASoundWithoutNOTEInItsNameLeavesTheNameShown) {
    bundle.reset();  // before the new one registers: the old one unregisters every bundle as it goes
    bundle = std::make_unique<TunedWaveBundle>(
        std::vector<TunedWaveBundle::Tone>{{"Plain.wav", 65.40639, 1.0}, {"Sub A NOTE 36.wav", 65.40639, 1.0}});
    launchWithConductor();
    ASSERT_EQ(AudioConstants::soundURLs().size(), 2u);
    ASSERT_EQ(AudioConstants::soundURLs()[0].lastPathComponent(), "Plain.wav");
    // Launch starts at index 0, "Plain", so the first press reaches index 1, whose name is cut
    // before NOTE to "Sub A".
    mainPanel().rightButtonPressed();
    EXPECT_EQ(soundName(), "Sub A");
    mainPanel().rightButtonPressed();  // to "Plain"
    EXPECT_EQ(soundName(), "Sub A");
    conductor->audioQueue()->sync([] {});
    // The label is checked again here because the sound's change may also reach it later, through
    // the main queue.
    drain();
    EXPECT_EQ(soundName(), "Sub A");
}

TEST_F(MainControllerTests, TheMetersShowTheCubeRootOfTheAmplitudeAtTwelveHertz) {
    useLevelPanel(0.125);
    launchWithConductor();
    // The cube root of 0.125 is 0.5, shown before the test advances the clock.
    EXPECT_EQ(meters(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    LevelMainController::level = 0.001;
    // Half of a 1/12 s period: the new level is set but no tick is due, so the meter still reads
    // 0.5. The second half completes the period, and the tick shows the cube root of 0.001, which
    // is 0.1.
    advance(1.0 / 24);
    EXPECT_EQ(meters()[0], 0.5f);
    advance(1.0 / 24);
    EXPECT_NEAR(meters()[0], 0.1f, 1e-6);
}

TEST_F(MainControllerTests, OneTimerRunsWhateverTheForegroundNotificationsAndNoneInTheBackground) {
    useLevelPanel(0);
    launchWithConductor();
    // Holding the timer itself lets the test see it invalidated after the panel has moved on to
    // another.
    auto first = mainPanel().animationTimer();
    ASSERT_TRUE(first && first->isValid());
    for (int i = 0; i < 3; ++i) NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
    auto now = mainPanel().animationTimer();
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(now->isValid());

    NotificationCenter::defaultCenter().post(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(mainPanel().animationTimer(), nullptr);
    EXPECT_FALSE(now->isValid());
    // With the main panel off screen, returning to the foreground must not start its timer again.
    container->showChildView(ChildView::moreView);
    NotificationCenter::defaultCenter().post(UIApplicationWillEnterForegroundNotification);
    EXPECT_EQ(mainPanel().animationTimer(), nullptr);
}

TEST_F(MainControllerTests, TheSmallMeterShowsOnTheThreeSmallerPhonesOnly) {
    // iPhone10,4 and iPhone10,2 differ only after the comma and give opposite results, so the
    // whole identifier decides.
    for (const auto& [identifier, shown] : std::vector<std::pair<std::string, bool>>{
             {"iPhone9,1", true}, {"iPhone8,1", true}, {"iPhone10,4", true}, {"iPhone10,2", false}, {"x86_64", false}}) {
        SCOPED_TRACE(identifier);
        // Set before launch, so that the panel finds this model when it loads.
        UIDeviceModelName::setMachineFieldForTesting(UIDeviceModelName::machineField(identifier));
        launch();
        EXPECT_EQ(mainPanel().outlets().tinyVULeft.lock()->isHidden(), !shown);
    }
}

}  // namespace
