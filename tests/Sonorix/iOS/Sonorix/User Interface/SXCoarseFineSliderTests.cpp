/*
 * Taps the combined control at fixed window points and checks that its own value, both steppers
 * and the slider agree afterwards, and that each tap is reported once. The fixture places a
 * control in the window and wires its callbacks to members that keep what they recorded until a
 * test clears them. A new control starts at 1 in −2…2 with steps of 1 and 0.1, and the expected
 * values are worked from there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ColorBytes.h"
#include "RenderProbe.h"
#include "SXCoarseFineSlider.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {


// Window points of a 400 × 200 control at the origin: the slider in the second quarter, the Coarse stepper's
// buttons in the lower left, the Fine stepper's in the lower right.
constexpr CGPoint kCoarseMinus{48, 165}, kCoarsePlus{146, 165}, kFineMinus{253, 165}, kFinePlus{351, 165};
// Where a touch on the slider gives 0.5 of −2…2: val 0.625 = (x − 11.5) / (400 − 11.5).
constexpr CGPoint kSliderHalf{254.3125, 75};

}  // namespace

class SXCoarseFineSliderTests : public SonorixUIFixture {
protected:
    std::shared_ptr<SXCoarseFineSlider> control() {
        auto c = place(std::make_shared<SXCoarseFineSlider>(CGRect(0, 0, 400, 200)));
        c->setCallback([this](double v) { values.push_back(v); });
        c->setTouchBeganCallback([this] { ++began; });
        c->setTouchEndedCallback([this] { ++ended; });
        return c;
    }
    // The value in each of its four places.
    static std::vector<double> places(const SXCoarseFineSlider& c) {
        return {c.currentValue(), c.coarseStepper()->currentValue(), c.fineStepper()->currentValue(),
                c.slider()->value()};
    }
    std::vector<double> values;
    int began = 0, ended = 0;
};

TEST_F(SXCoarseFineSliderTests, EachSubControlReportsOnceAndSetsTheOthers) {
    struct Case {
        const char* name;
        std::vector<CGPoint> taps;
        std::vector<double> reported;
        double everywhere;
    };
    const Case cases[] = {
        {"coarse up to the top and again", {kCoarsePlus, kCoarsePlus}, {2, 2}, 2},
        {"fine down", {kFineMinus}, {0.9}, 0.9},
        {"slider, then coarse from there", {kSliderHalf, kCoarsePlus}, {0.5, 1.5}, 1.5},
        {"coarse down twice, fine up", {kCoarseMinus, kCoarseMinus, kFinePlus}, {0, -1, -0.9}, -0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        values.clear();
        began = ended = 0;
        auto cf = control();
        for (CGPoint p : c.taps) window->tap(p);
        // Asserted, not just expected, because the loop below indexes the reported list by the
        // size of values.
        ASSERT_EQ(values.size(), c.reported.size());
        for (size_t i = 0; i < values.size(); ++i) EXPECT_DOUBLE_EQ(values[i], c.reported[i]);
        for (double v : places(*cf)) EXPECT_DOUBLE_EQ(v, c.everywhere);
        // Counted per tap, not per change: the second tap at the top leaves the value at 2 and
        // still gives one began and one ended.
        EXPECT_EQ(began, int(c.taps.size()));
        EXPECT_EQ(ended, int(c.taps.size()));
        cf->removeFromSuperview();
    }
}

TEST_F(SXCoarseFineSliderTests, ResetAndSetStableCallNothing) {
    auto cf = control();
    advance(0);
    EXPECT_EQ(cf->valueLabel()->text(), "");  // nothing changed the value yet

    cf->reset(5);
    EXPECT_EQ(places(*cf), (std::vector<double>{5, 5, 5, 2}));  // only the slider keeps to its range
    // setStable moves the two steppers alone; the control's value stays 5 and the slider stays at
    // 2.
    cf->setStable(-1);
    EXPECT_EQ(places(*cf), (std::vector<double>{5, -1, -1, 2}));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(began, 0);
    advance(0);
    EXPECT_EQ(cf->valueLabel()->text(), "5.000");
    cf->setStringFormat("%.1f dB");
    cf->setCurrentValue(-0.25);
    advance(0);
    // −0.25 is exact in binary, so rounding to one decimal is a tie, and printf's rounding to even
    // gives −0.2, not −0.3.
    EXPECT_EQ(cf->valueLabel()->text(), "-0.2 dB");
}

TEST_F(SXCoarseFineSliderTests, RangeAndStepChangesReachTheSubControls) {
    auto cf = control();
    EXPECT_DOUBLE_EQ(cf->slider()->val(), 0.75);  // 1 in −2…2
    cf->setMinimum(0);
    // The value 1 lay (1 + 2) / 4 = 0.75 of the way along −2…2; along 0…2 it lies 1 / 2 = 0.5.
    EXPECT_DOUBLE_EQ(cf->slider()->val(), 0.5);  // renormalised at once
    EXPECT_EQ(cf->coarseStepper()->minimum(), 0);
    EXPECT_EQ(cf->fineStepper()->minimum(), 0);

    cf->setMaximum(0.5);
    EXPECT_EQ(cf->slider()->value(), 1);  // clamped only by the next layout pass
    EXPECT_EQ(cf->currentValue(), 1);
    cf->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(cf->slider()->value(), 0.5);
    // The layout pass clamps the slider alone: the control keeps 1, although its maximum is now
    // 0.5.
    EXPECT_EQ(cf->currentValue(), 1);

    // A minimum above the maximum keeps the slider on its last valid range, through layout too.
    cf->setMinimum(3);
    EXPECT_EQ(cf->slider()->range(), (ClosedRange<double>{0, 0.5}));
    cf->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(cf->slider()->range(), (ClosedRange<double>{0, 0.5}));
    cf->setMaximum(5);
    // The minimum of 3 was remembered while it could not be applied, so a maximum of 5 makes the
    // range valid and both ends take effect together.
    EXPECT_EQ(cf->slider()->range(), (ClosedRange<double>{3, 5}));

    cf->reset(3);
    cf->setCoarseIncrement(0.5);
    window->tap(kCoarsePlus);
    // One entry only: no range change, layout pass or reset above reported a value.
    EXPECT_EQ(values, std::vector<double>{3.5});
}

// Pins the order in which the parts take their colours: one colour more or fewer, or another
// building order, would shift those that follow. The last check finds the first plus button's
// colour again, ten colours on.
TEST_F(SXCoarseFineSliderTests, BuildingTakesTenPaletteColoursInTheirPlaces) {
    auto cf = control();
    auto colour = [](const std::shared_ptr<SXButton>& b) { return b->color().cgColor(); };
    EXPECT_TRUE(RenderProbe::near(colour(cf->coarseStepper()->plusButton()), bytes(238, 66, 102), 1e-12));
    EXPECT_TRUE(RenderProbe::near(colour(cf->coarseStepper()->minusButton()), bytes(36, 110, 185), 1e-12));
    EXPECT_TRUE(RenderProbe::near(colour(cf->fineStepper()->plusButton()), bytes(165, 26, 216), 1e-12));
    EXPECT_TRUE(RenderProbe::near(colour(cf->fineStepper()->minusButton()), bytes(244, 96, 54), 1e-12));
    EXPECT_TRUE(RenderProbe::near(cf->slider()->color().cgColor(), bytes(14, 173, 105), 1e-12));
    EXPECT_TRUE(RenderProbe::near(SXStylist::sharedInstance().nextColor().cgColor(), bytes(238, 66, 102), 1e-12));
}
