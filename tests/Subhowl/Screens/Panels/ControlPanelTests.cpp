// The two-way binding of the parameter panels, on the real container and conductor: a control writes its
// parameter, every change comes back on the main queue without writing again, only while the panel is shown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LocalNotificationCenter.h"
#include "ParameterPanelFixture.h"
#include "UILabel.h"

namespace {

using P = BaseParameter;

// Adds two kinds of counter to the panel fixture: calls of a control's callback, meaning writes by
// the control, and notifications of a parameter. Together they tell a write from its echo.
class ControlPanelTests : public ParameterPanelFixture {
protected:
    // Counts the calls of the control's callback and passes them on.
    int countCallbacks(ParameterController& control) {
        // Shared between the callback and the vector, so the count can be read even after the
        // control is gone.
        auto calls = std::make_shared<int>(0);
        counters.push_back(calls);
        // Fetched before it is replaced and still called, because it is what writes the parameter.
        // Without it a turned knob would be counted but change nothing.
        auto original = control.callback();
        control.setCallback([calls, original](double v) {
            ++*calls;
            original(v);
        });
        // The index is the handle for calls(): 0 for the first counted control, 1 for the next.
        return int(counters.size() - 1);
    }
    int calls(int counter) const { return *counters[std::size_t(counter)]; }

    // Notifications of a parameter posted by this conductor from now on.
    std::shared_ptr<std::atomic<int>> countPosts(BaseParameter which) {
        // Atomic, so that a post from another thread can be counted without a data race.
        auto count = std::make_shared<std::atomic<int>>(0);
        tokens.push_back(LocalNotificationCenter::shared()->center().addObserver(
            which.identifier(), nullptr, [count](const Notification&) { ++*count; }));
        return count;
    }
    void TearDown() override {
        // The notification center is shared by the whole process, so an observer left behind would
        // go on counting during later tests.
        for (const auto& token : tokens) LocalNotificationCenter::shared()->center().removeObserver(token);
        ParameterPanelFixture::TearDown();
    }

    std::vector<std::shared_ptr<int>> counters;
    std::vector<NotificationCenter::ObserverToken> tokens;
};

TEST_F(ControlPanelTests, TurningAKnobWritesItsParameterOnceAndTheEchoShowsWithoutCallingBack) {
    launchWithConductor();
    auto knob = mainPanel().outlets().lengthKnob.lock();
    ASSERT_EQ(knob->parameter(), conductor->lengthControl());
    // Installed after the launch, so that calls made while the panel was being set up don't count.
    const int counter = countCallbacks(*knob);
    auto posts = countPosts(P::length);
    const double before = knob->knobValue();

    knob->applyDrag(0, -40);  // up: larger
    drain();

    // The drain has already delivered the echo. Had the knob called back on it, this would be 2.
    EXPECT_EQ(calls(counter), 1);
    EXPECT_EQ(posts->load(), 1);
    EXPECT_GT(value(P::length), before);
    // The knob holds a double and the parameter a float, so they are compared as floats with a
    // small tolerance.
    EXPECT_FLOAT_EQ(float(knob->knobValue()), value(P::length));
}

TEST_F(ControlPanelTests, APresetLoadMovesTheShownKnobsAndToggles) {
    launchWithConductor();
    auto callbacks = countCallbacks(*mainPanel().outlets().masterVolumeKnob.lock());
    conductor->loadPreset(preset({{P::volume, 0.3f}, {P::distortEnable, 1.0f}, {P::superSustainEnable, 0.0f}}), true);
    drain();
    const auto& o = mainPanel().outlets();
    EXPECT_FLOAT_EQ(float(o.masterVolumeKnob.lock()->knobValue()), 0.3f);
    EXPECT_TRUE(o.ampToggle.lock()->isSelected());
    EXPECT_EQ(o.ampToggle.lock()->value(), 1);
    EXPECT_FALSE(o.superSutainToggle.lock()->isSelected());
    // The volume knob moved to 0.3 without writing. A call here would mean that the loaded value
    // was sent back as if the user had turned the knob.
    EXPECT_EQ(calls(callbacks), 0);
}

TEST_F(ControlPanelTests, AChangeFromAnotherThreadReachesTheKnobOnTheMainQueue) {
    launchWithConductor();
    auto knob = mainPanel().outlets().modDepthKnob.lock();
    // Joined at once, so the change is complete before the next line while the main queue has not
    // run yet. The knob must therefore still show its old value, and take 0.62 only in the drain.
    std::thread([&] { set(P::modDepth, 0.62f); }).join();
    EXPECT_NE(float(knob->knobValue()), 0.62f);
    drain();
    EXPECT_FLOAT_EQ(float(knob->knobValue()), 0.62f);
}

// A change made on the render thread is told on the main queue after the changes made there meanwhile. Told after a
// newer one (a host handing back an older value of a knob being turned), it still shows the value that plays.
TEST_F(ControlPanelTests, AChangeToldAfterANewerOneShowsTheValueTheParameterHolds) {
    launchWithConductor();
    auto knob = mainPanel().outlets().glideTime.lock();
    set(P::glide, 0.3f);
    drain();
    knob->applyDrag(0, -40);
    // Read before the stale notification is posted, as the value both the knob and the label have
    // to keep.
    const float turned = value(P::glide);
    // Makes sure the drag really left 0.3; otherwise the stale value and the held one would look
    // the same.
    ASSERT_GT(turned, 0.3f);
    // Posts only the notification and leaves the parameter alone. The knob passes only if it reads
    // the parameter when told, instead of taking the 0.3 it was handed.
    LocalNotificationCenter::shared()->postParameterChange(conductor->notificationObject(), P::glide, 0.3f);
    drain();
    EXPECT_FLOAT_EQ(float(knob->knobValue()), turned);
    const BaseParameter glide = P::glide;
    EXPECT_EQ(container->displayLabel()->text(), glide.displayName() + ": " + glide.valueText(turned));
}

TEST_F(ControlPanelTests, AHiddenPanelFollowsNothingAndCatchesUpWhenShownAgain) {
    launchWithConductor();
    auto knob = mainPanel().outlets().glideTime.lock();
    // Showing another child hides the main panel, but the locked knob stays alive and can still be
    // read.
    container->showChildView(ChildView::moreView);
    set(P::glide, 0.77f);
    drain();
    // The queue has been drained, so the old value means the hidden panel ignored the change, not
    // that the change is still waiting.
    EXPECT_NE(float(knob->knobValue()), 0.77f);

    // Nothing sets the parameter again, so the 0.77 can only come from the panel reading current
    // values as it appears.
    container->showChildView(ChildView::mainView);
    drain();
    EXPECT_FLOAT_EQ(float(knob->knobValue()), 0.77f);
}

TEST_F(ControlPanelTests, OnlyNotificationsOfItsOwnInstrumentMoveTheControls) {
    launchWithConductor();
    auto knob = mainPanel().outlets().lengthKnob.lock();
    const double shown = knob->knobValue();
    // The sender is told by the address of its object, so a separate string stands in for a second
    // instrument. The two posts carry different values, 0.91 and 0.92, so a failure shows which
    // one got through.
    const std::string otherUid = "another instrument";
    auto& center = *LocalNotificationCenter::shared();
    center.postParameterChange(&otherUid, P::length, 0.91f);
    center.postParameterChange(nullptr, P::length, 0.92f);
    // Without its user info the notification says nothing either.
    center.center().post(P(P::length).identifier(), conductor->notificationObject());
    drain();
    // Compared exactly, because a knob that was never touched has no rounding to allow for.
    EXPECT_EQ(knob->knobValue(), shown);
}

TEST_F(ControlPanelTests, AToggleShowsOffForZeroAndOnForAnyPositiveValue) {
    launchWithConductor();
    auto toggle = mainPanel().outlets().ampToggle.lock();
    const auto callbacks = countCallbacks(*toggle);
    // Zero comes before 0.01 and before 0.5, so both have to switch the toggle on again. 0.01 also
    // shows that the limit is zero itself and the value is not rounded first.
    for (float x : {1.0f, 0.0f, 0.01f, 0.0f, 0.5f}) {
        SCOPED_TRACE(x);
        set(P::distortEnable, x);
        drain();
        EXPECT_EQ(toggle->isSelected(), x > 0);
        EXPECT_EQ(toggle->value(), x > 0 ? 1 : 0);
    }
    EXPECT_EQ(calls(callbacks), 0);
}

TEST_F(ControlPanelTests, TheDoubleTapValueIsTakenOnTheFirstAppearanceOnly) {
    writeSettings({{"firstRun", false}});
    // Built by hand instead of through launchWithConductor(), so that both parameters have their
    // values before the panel first appears.
    conductor = Conductor::make();
    conductor->setPresetsList(presets);
    set(P::length, 0.35f);
    set(P::glide, 0.6f);
    // The conductor is handed over while the container is being launched, and the first appearance
    // then takes 0.35 and 0.6 as the double-tap values.
    launch<ParentController>([&](ParentController& c) { c.setConductor(conductor); });
    drain();
    const auto& o = mainPanel().outlets();
    EXPECT_FLOAT_EQ(float(o.lengthKnob.lock()->presetKnobValue()), 0.35f);
    EXPECT_FLOAT_EQ(float(o.glideTime.lock()->presetKnobValue()), 0.6f);

    set(P::length, 0.8f);
    // Hides and shows the panel, which makes a second appearance with the length now at 0.8.
    container->showChildView(ChildView::moreView);
    container->showChildView(ChildView::mainView);
    drain();
    // The two values part here: the knob follows the parameter to 0.8, while a double tap still
    // goes back to 0.35.
    EXPECT_FLOAT_EQ(float(o.lengthKnob.lock()->presetKnobValue()), 0.35f);
    EXPECT_FLOAT_EQ(float(o.lengthKnob.lock()->knobValue()), 0.8f);
}

}  // namespace
