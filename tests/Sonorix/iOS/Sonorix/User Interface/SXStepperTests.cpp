/*
 * Checks how a stepper's two buttons change its value, when its labels catch up, and which parts
 * each way of making one builds. Taps go through the fixture's window at fixed points, so a
 * stepper has to sit at the origin with the size those points assume. A press changes the value
 * and runs the callbacks at once, but the text of the value label waits for a queued refresh.
 * Steppers that are done with are removed before another is placed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ColorBytes.h"
#include "RenderProbe.h"
#include "SXStepper.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {


// Window points of the buttons of a 200 × 100 stepper at the origin: the row fills the lower 70 %.
constexpr CGPoint kMinus{50, 65}, kPlus{150, 65};

}  // namespace

class SXStepperTests : public SonorixUIFixture {
protected:
    // Places a 200 × 100 stepper in the window and records its callbacks, numbers in one list and
    // names in the other. The starting value is passed on unchecked, so a case can begin above the
    // maximum.
    std::shared_ptr<SXStepper> stepper(double value, double minimum = 0, double maximum = 1, double increment = 0.1,
                                       bool showsValue = true) {
        auto s = place(std::make_shared<SXStepper>("Octave", value, minimum, maximum, increment,
                                                   CGRect(0, 0, 200, 100), showsValue, [this](double v) {
                                                       values.push_back(v);
                                                       order.push_back("value");
                                                   }));
        s->setTouchBeganCallback([this] { order.push_back("began"); });
        s->setTouchEndedCallback([this] { order.push_back("ended"); });
        return s;
    }
    std::vector<double> values;
    std::vector<std::string> order;
};

TEST_F(SXStepperTests, PressesStepWithinTheBoundsAndLandOnThem) {
    struct Case {
        double value;
        CGPoint button;
        double expected;
    };
    // A step is held to the bound it heads for: 0.95 + 0.1 stops at 1.0, and 0.05 − 0.1 at 0. From
    // 1.4, plus falls back to 1.0, while minus gives 1.3, still above the maximum, as it is
    // checked against the minimum alone.
    const Case cases[] = {
        {0.5, kPlus, 0.6},  {0.95, kPlus, 1.0}, {1.0, kPlus, 1.0},  // at the bound: unchanged, still reported
        {0.05, kMinus, 0.0}, {1.4, kPlus, 1.0}, {1.4, kMinus, 1.3},  // from above the bound
    };
    for (const Case& c : cases) {
        values.clear();
        order.clear();
        auto s = stepper(c.value);
        window->tap(c.button);
        EXPECT_DOUBLE_EQ(s->currentValue(), c.expected) << c.value;
        // One press reports exactly one value, even where the bound leaves it unchanged.
        EXPECT_EQ(values, std::vector<double>{s->currentValue()});
        EXPECT_EQ(order, (std::vector<std::string>{"value", "began", "ended"}));
        s->removeFromSuperview();
    }
    // Landing on a bound is exact, not merely close.
    auto s = stepper(0.95);
    window->tap(kPlus);
    // EXPECT_EQ demands the very same number here, where EXPECT_DOUBLE_EQ above allows a tiny
    // rounding difference.
    EXPECT_EQ(s->currentValue(), 1.0);
    s->setCurrentValue(0.05);
    window->tap(kMinus);
    EXPECT_EQ(s->currentValue(), 0.0);
}

TEST_F(SXStepperTests, LabelsShowTheShortestValueAfterLayoutAndThreeDecimalsAfterAPress) {
    auto s = stepper(0.5);
    EXPECT_EQ(s->label()->text(), "Octave");
    EXPECT_EQ(s->valueLabel()->text(), "0.5");
    // The name takes the top 30 of the 100 points, moved in by 3, and the buttons take the 70
    // below.
    EXPECT_EQ(s->label()->frame(), CGRect(3, 0, 200, 30));
    EXPECT_EQ(s->buttons()->frame(), CGRect(0, 30, 200, 70));

    window->tap(kPlus);
    EXPECT_EQ(s->valueLabel()->text(), "0.5");  // the refresh is queued
    advance(0);
    EXPECT_EQ(s->valueLabel()->text(), "0.600");
    // A new layout writes the label again in the short form, replacing the three decimals that the
    // press left.
    s->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(s->valueLabel()->text(), "0.6");
    s->setCurrentValue(1);
    s->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(s->valueLabel()->text(), "1.0");
}

TEST_F(SXStepperTests, WhatEachInitialiserBuildsAndShows) {
    // With showsValue false the value label is still made but not added as a subview, so it can be
    // read though it is not shown.
    auto hidden = stepper(0.5, 0, 1, 0.1, false);
    const auto& subviews = hidden->subviews();
    EXPECT_EQ(std::count(subviews.begin(), subviews.end(), hidden->valueLabel()), 0);
    window->tap(kPlus);
    advance(0);
    EXPECT_EQ(hidden->valueLabel()->text(), "0.600");  // kept up to date all the same
    hidden->removeFromSuperview();

    // Made from a coder, the stepper has its row of buttons as its one subview and adds no labels.
    auto fromStoryboard = place(std::make_shared<SXStepper>(NSCoder(CGRect(0, 0, 200, 100))));
    EXPECT_EQ(fromStoryboard->subviews(), std::vector<std::shared_ptr<UIView>>{fromStoryboard->buttons()});
    ASSERT_NE(fromStoryboard->plusButton(), nullptr);
    fromStoryboard->removeFromSuperview();

    // A stepper from a bare frame has nothing to lay out or draw, and does neither.
    auto bare = place(std::make_shared<SXStepper>(CGRect(0, 0, 200, 100)));
    RenderProbe::render(*bare);
    EXPECT_EQ(bare->label(), nullptr);
    EXPECT_TRUE(bare->subviews().empty());
}

TEST_F(SXStepperTests, EachStepperTakesFourPaletteColours) {
    auto s = stepper(0.5);
    EXPECT_TRUE(RenderProbe::near(s->plusButton()->color().cgColor(), bytes(238, 66, 102), 1e-12));
    EXPECT_TRUE(RenderProbe::near(s->minusButton()->color().cgColor(), bytes(36, 110, 185), 1e-12));
    // The next colour handed out shows how far the stepper moved the palette on: taking one more
    // or one fewer would leave a different entry here.
    EXPECT_TRUE(RenderProbe::near(SXStylist::sharedInstance().nextColor().cgColor(), bytes(165, 26, 216), 1e-12));
    EXPECT_EQ(s->plusButton()->font(), UIFont::boldSystemFont(24));
    EXPECT_EQ(s->plusButton()->borderWidth(), 3);
}
