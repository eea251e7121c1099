// The velocity pop-over opened from the main container: what it shows for each mode and where a choice goes.
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "PopUpVelocityController.h"
#include "SynthKeyboard.h"
#include "UILabel.h"
#include "UISegmentedControl.h"

namespace {

// Runs the pop-over against a launched conductor and container, so launchWithConductor() comes
// first in each test, before the pop-over is opened from the velocity button. The table of modes
// ties a keyboard setting to a segment and a text, and is used in both directions: from setting to
// segment on opening, from segment to setting on a tap. Results are read from the pop-over, the
// keyboard view and the saved settings, which must agree while the delegate is set.
class PopUpVelocityControllerTests : public PopUpFixture {};

// The segment is also the number expected under "velocitySetting" in the settings files, so the
// order of the segments and the stored values are tied together.
struct ModeCase {
    KeyboardVelocitySetting setting;
    int segment;
    const char* text;
    const char* picture;
};

// Entry i holds segment i; the tests below index the table by that.
const std::vector<ModeCase> modes = {
    {KeyboardVelocitySetting::fixed, 0, "Keyboard will play the same velocity when you tap it different places",
     "velocity_fixed"},
    {KeyboardVelocitySetting::normal, 1, "Keyboard will trigger higher velocities the further DOWN you tap on a key",
     "velocity_normal"},
    {KeyboardVelocitySetting::inverted, 2, "Keyboard will trigger higher velocities the further UP you tap on a key",
     "velocity_inverted"},
};

TEST_F(PopUpVelocityControllerTests, OpeningInEachModeSelectsItsSegmentAndText) {
    launchWithConductor();
    for (const auto& mode : modes) {
        // The mode is given to the keyboard only, before opening: the pop-over has to pick it up
        // from there.
        container->keyboardView()->setVelocitySetting(mode.setting);
        auto popUp = open<PopUpVelocityController>(container->velocityButton());
        ASSERT_NE(popUp, nullptr);
        EXPECT_EQ(popUp->velocitySegment()->selectedSegmentIndex(), mode.segment);
        EXPECT_EQ(popUp->velocityDescriptionLabel()->text(), mode.text);
        EXPECT_EQ(popUp->view()->layer().borderWidth(), 2);
        EXPECT_EQ(popUp->velocitySegment()->titleTextAttributes().font->pointSize(), 16);
        picture(mode.picture);
        closePresented();
    }
}

// Each tap reaches the keyboard and the settings file while the pop-over is still open.
TEST_F(PopUpVelocityControllerTests, AChoiceReachesTheKeyboardAndTheSettingsFileAtOnce) {
    launchWithConductor();
    auto popUp = open<PopUpVelocityController>(container->velocityButton());
    ASSERT_NE(popUp, nullptr);
    // Goes backwards so that the last tap leaves segment 0, fixed, which the check after closing
    // expects.
    for (const auto& mode : {modes[2], modes[1], modes[0]}) {
        tapSegment(*popUp->velocitySegment(), mode.segment);
        EXPECT_EQ(container->keyboardView()->velocitySetting(), mode.setting);
        EXPECT_EQ(popUp->velocityDescriptionLabel()->text(), mode.text);
        EXPECT_EQ(savedSettings()["velocitySetting"], mode.segment);
        EXPECT_EQ(savedSettings(PersistenceDirectory::documents())["velocitySetting"], mode.segment);
        EXPECT_EQ(container->presentedViewController(), popUp);
    }
    // Closing changes nothing more.
    tap(*popUp->view()->subviews().back());
    EXPECT_EQ(container->presentedViewController(), nullptr);
    EXPECT_EQ(container->keyboardView()->velocitySetting(), KeyboardVelocitySetting::fixed);
}

TEST_F(PopUpVelocityControllerTests, WithoutADelegateOnlyThePopOverChanges) {
    launchWithConductor();
    container->keyboardView()->setVelocitySetting(KeyboardVelocitySetting::normal);
    auto popUp = open<PopUpVelocityController>(container->velocityButton());
    ASSERT_NE(popUp, nullptr);
    popUp->setDelegate({});
    // Taken after opening, so that only what the tap itself writes could make a difference.
    const auto before = savedSettings();
    tapSegment(*popUp->velocitySegment(), 2);
    EXPECT_EQ(popUp->velocitySetting(), KeyboardVelocitySetting::inverted);
    EXPECT_EQ(popUp->velocityDescriptionLabel()->text(), modes[2].text);
    EXPECT_EQ(container->keyboardView()->velocitySetting(), KeyboardVelocitySetting::normal);
    EXPECT_EQ(savedSettings(), before);
}

}  // namespace
