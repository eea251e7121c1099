// The mod-wheel and pitch-bend pop-over opened from the main container with a real conductor.
#include <gtest/gtest.h>

#include "PopUpFixture.h"
#include "PopUpMODController.h"
#include "SXVerticalPad.h"
#include "Stepper.h"
#include "UISegmentedControl.h"

namespace {

// The pop-over edits the conductor's two bend ranges and the routing of the mod wheel. The lower
// range changes sign on the way: the conductor and the settings hold it as a positive number of
// semitones, the stepper shows it as a negative one. Values are set on the conductor before
// openWheels(), since the controls take them when the pop-over opens.
class PopUpMODControllerTests : public PopUpFixture {
protected:
    std::shared_ptr<PopUpMODController> openWheels() { return open<PopUpMODController>(container->wheelsButton()); }
    void stepDown(const Stepper& stepper) { tapAt(stepper, {18, 18}); }
    void stepUp(const Stepper& stepper) { tapAt(stepper, {88, 18}); }
};

TEST_F(PopUpMODControllerTests, TheRangesShowTheConductorsAndStoreWhatTheSteppersSet) {
    launchWithConductor();
    conductor->setPitchBendUpperSemitones(7);
    // Stored as 2, shown as -2.
    conductor->setPitchBendLowerSemitones(2);
    auto popUp = openWheels();
    ASSERT_NE(popUp, nullptr);
    auto upper = popUp->outlets().bendUpperRangeStepper.lock();
    auto lower = popUp->outlets().bendLowerRangeStepper.lock();
    EXPECT_EQ(upper->value(), 7);
    EXPECT_EQ(lower->value(), -2);
    EXPECT_EQ(lower->shownText(), "-2");
    picture("mod_wheel");

    // Stepping down widens the lower range: three steps take the stepper from -2 to -5, and the
    // conductor then holds 5.
    for (int i = 0; i < 3; ++i) stepDown(*lower);
    EXPECT_EQ(lower->value(), -5);
    EXPECT_EQ(conductor->pitchBendLowerSemitones(), 5.0f);
    EXPECT_EQ(savedSettings()["pitchBendLowerSemitones"], 5.0);
    stepUp(*upper);
    EXPECT_EQ(conductor->pitchBendUpperSemitones(), 8.0f);
    EXPECT_EQ(savedSettings()["pitchBendUpperSemitones"], 8.0);
}

// Steps past the limits stay at them; what is stored stays within 0 ... 12 semitones.
TEST_F(PopUpMODControllerTests, TheSteppersStopAtTheirLimits) {
    launchWithConductor();
    const struct {
        float upper, lower;  // handed in (lower as stored, positive)
        bool up;
        double upperShown, lowerShown;
    } cases[] = {{12, 12, true, 12, 0}, {0, 0, false, 0, -12}};
    for (const auto& c : cases) {
        conductor->setPitchBendUpperSemitones(c.upper);
        conductor->setPitchBendLowerSemitones(c.lower);
        auto popUp = openWheels();
        ASSERT_NE(popUp, nullptr);
        auto upper = popUp->outlets().bendUpperRangeStepper.lock();
        auto lower = popUp->outlets().bendLowerRangeStepper.lock();
        EXPECT_EQ(upper->minValue(), 0);
        EXPECT_EQ(upper->maxValue(), 12);
        EXPECT_EQ(lower->minValue(), -12);
        EXPECT_EQ(lower->maxValue(), 0);
        // Two steps more than the 12 a full range needs, so both steppers are pushed against a
        // limit.
        for (int i = 0; i < 14; ++i) {
            c.up ? stepUp(*upper) : stepDown(*upper);
            c.up ? stepUp(*lower) : stepDown(*lower);
        }
        EXPECT_EQ(upper->value(), c.upperShown);
        EXPECT_EQ(lower->value(), c.lowerShown);
        EXPECT_EQ(conductor->pitchBendUpperSemitones(), float(c.upperShown));
        // Negated back to the stored sign; for 0 this gives -0.0, which compares equal to 0.
        EXPECT_EQ(conductor->pitchBendLowerSemitones(), float(-c.lowerShown));
        closePresented();
    }
}

TEST_F(PopUpMODControllerTests, RoutingToNoDestinationSilencesAHeldWheelAtOnce) {
    launchWithConductor();
    // The wheel is moved up before the routing changes, so there is a depth to silence; the
    // assertion below makes sure of it.
    container->modWheelPad()->callback()(1.0);
    const auto& sampler = conductor->subhowl()->core()->samplers().front();
    ASSERT_GT(sampler->vibratoDepth(), 0);
    auto popUp = openWheels();
    ASSERT_NE(popUp, nullptr);
    auto segment = popUp->outlets().modWheelSegment.lock();
    EXPECT_EQ(segment->selectedSegmentIndex(), 0);
    // Taken before either routing change, for the comparison at the end.
    const auto before = savedSettings();

    tapSegment(*segment, 1);
    EXPECT_EQ(conductor->modwheelDest(), ModwheelDestination::noDestination);
    // The depth must drop with the tap itself, without waiting for the wheel; the move to 0.9 then
    // shows that the wheel no longer reaches it.
    EXPECT_EQ(sampler->vibratoDepth(), 0);
    container->modWheelPad()->callback()(0.9);
    EXPECT_EQ(sampler->vibratoDepth(), 0);

    // Back to vibrato: nothing changes until the wheel moves again.
    tapSegment(*segment, 0);
    EXPECT_EQ(conductor->modwheelDest(), ModwheelDestination::vibrato);
    EXPECT_EQ(sampler->vibratoDepth(), 0);
    container->modWheelPad()->callback()(1.0);
    EXPECT_GT(sampler->vibratoDepth(), 0);
    // The routing belongs to presets, not to the settings.
    EXPECT_EQ(savedSettings(), before);
    closePresented();

    popUp = openWheels();
    EXPECT_EQ(popUp->outlets().modWheelSegment.lock()->selectedSegmentIndex(), 0);
}

TEST_F(PopUpMODControllerTests, WithoutADelegateTheSteppersAndRoutingChangeNothing) {
    launchWithConductor();
    auto popUp = openWheels();
    ASSERT_NE(popUp, nullptr);
    // The controls still react to taps, but with the delegate emptied there is nobody to pass
    // their values on to.
    popUp->setDelegate({});
    const auto before = savedSettings();
    stepUp(*popUp->outlets().bendUpperRangeStepper.lock());
    tapSegment(*popUp->outlets().modWheelSegment.lock(), 1);
    // The test sets no range itself, so 2 is the value the conductor had after the launch.
    EXPECT_EQ(conductor->pitchBendUpperSemitones(), 2.0f);
    EXPECT_EQ(conductor->modwheelDest(), ModwheelDestination::vibrato);
    EXPECT_EQ(savedSettings(), before);
}

}  // namespace
