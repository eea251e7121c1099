/*
 * Pins down the value rules of a property control and how a drag begins and ends. A plain value
 * and its normalised position, read through val(), are checked side by side, because assignment,
 * creation and a change of range treat them differently. Value tests work on a control outside any
 * window; the drag test places one in the fixture's window and sends it touches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SXPropertyControl.h"
#include "SonorixUIFixture.h"
#include "UITouch.h"

using namespace SonorixUI;

namespace {

// The counter is held by pointer and raised on a callback, so it must outlive the control; with
// null, callbacks go uncounted.
std::shared_ptr<SXPropertyControl> control(ClosedRange<double> range, double taper = 1, double value = 0,
                                           int* callbacks = nullptr) {
    return std::make_shared<SXPropertyControl>("Cutoff", value, range, taper, "%0.3f", CGRect(0, 0, 200, 60),
                                               [callbacks](double) {
                                                   if (callbacks) ++*callbacks;
                                               });
}

// Counts the moves a subclass sees.
class MoveCounter : public SXPropertyControl {
public:
    using SXPropertyControl::SXPropertyControl;
    // Notes the size of the set first, then hands the touches on so that the base class still
    // handles the move.
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override {
        moves.push_back(touches.size());
        SXPropertyControl::touchesMoved(touches, event);
    }
    std::vector<size_t> moves;
};

}  // namespace

TEST(SXPropertyControl, AssignedValuesAreClampedSnappedAndNormalised) {
    struct Case {
        ClosedRange<double> range;
        double taper;
        std::vector<double> discrete;
        double assigned, value, val;
    };
    // Clamping comes before snapping, which is why an entry outside the range can survive. With
    // taper 2, 0.25 has the position 0.5, its square root; 0.26 snaps to 0.5 because that is 0.24
    // away and 0 is 0.26 away.
    const Case cases[] = {
        {{0, 1}, 1, {}, 1.5, 1, 1},
        {{0, 1}, 1, {}, -3, 0, 0},
        {{0, 1}, 2, {}, 0.25, 0.25, 0.5},
        {{0, 10}, 1, {}, 5, 5, 0.5},
        {{0, 1}, 1, {0, 0.5, 1}, 0.25, 0, 0},       // a tie goes to the earlier entry
        {{0, 1}, 1, {0, 0.5, 1}, 0.26, 0.5, 0.5},
        {{0, 1}, 1, {0.5, 0}, 0.25, 0.5, 0.5},
        {{0, 1}, 1, {5}, 0.3, 5, 5},                // an entry outside the range is taken as it is
        {{0, 1}, 1, {2'000'000}, 0, 2'000'000, 2'000'000},  // none within 1,000,000: the first
    };
    for (const Case& c : cases) {
        auto p = control(c.range, c.taper);
        p->setDiscreteValues(c.discrete);
        p->setValue(c.assigned);
        EXPECT_DOUBLE_EQ(p->value(), c.value) << c.assigned;
        EXPECT_DOUBLE_EQ(p->val(), c.val) << c.assigned;
    }
}

TEST(SXPropertyControl, CreationAndRangeChangesKeepTheValueAsItIs) {
    auto p = control({0, 1}, 1, 2);
    EXPECT_EQ(p->value(), 2);
    EXPECT_EQ(p->initialValue(), 2);
    EXPECT_EQ(p->val(), 2);

    // New discrete values wait for the next assignment.
    p->setDiscreteValues({0.5});
    EXPECT_EQ(p->value(), 2);
    p->setValue(0.9);
    EXPECT_EQ(p->value(), 0.5);

    auto q = control({0, 10}, 1, 5);
    // A new range leaves the value at 5 but changes what its position is measured against: 5 / 2
    // gives 2.5, beyond the usual 0 to 1.
    q->setRange({0, 2});
    EXPECT_EQ(q->value(), 5);
    EXPECT_DOUBLE_EQ(q->val(), 2.5);
}

TEST(SXPropertyControl, RandomizeDrawsOnAMillionthGridAndTellsNoOne) {
    int callbacks = 0;
    auto p = control({10, 20}, 1, 10, &callbacks);
    for (int i = 0; i < 500; ++i) {
        const double v = p->randomize();
        ASSERT_GE(v, 10);
        ASSERT_LT(v, 20);
        // The range is 10 wide, so a millionth of it is 1e-5. Dividing by that must give a whole
        // number, apart from rounding error.
        const double steps = (v - 10) / 1e-5;
        ASSERT_NEAR(steps, std::round(steps), 1e-6) << v;
        ASSERT_EQ(v, p->value());
    }
    p->setDiscreteValues({12, 18});
    for (int i = 0; i < 50; ++i) {
        const double v = p->randomize();
        ASSERT_TRUE(v == 12 || v == 18) << v;
    }
    EXPECT_EQ(callbacks, 0);
}

using SXPropertyControlTouches = SonorixUIFixture;

TEST_F(SXPropertyControlTouches, ADragStartsOnTouchAndEndsOnlyWithATouchThatEnds) {
    auto p = place(std::make_shared<MoveCounter>("Level", 0.5, ClosedRange<double>{0, 1}, 1, "%0.3f",
                                                 CGRect(0, 0, 200, 60), [](double) {}));
    auto touch = window->touchDown({50, 30});
    EXPECT_TRUE(p->isDragging());
    EXPECT_EQ(p->moves, std::vector<size_t>{1});  // the beginning touches, through the subclass
    // An empty set holds no touch that has ended, so the drag goes on; the real release below ends
    // it.
    p->touchesEnded({}, nullptr);
    EXPECT_TRUE(p->isDragging());
    window->touchUp(touch, {60, 30});
    EXPECT_FALSE(p->isDragging());

    window->cancelTouches({window->touchDown({50, 30})});
    EXPECT_TRUE(p->isDragging());  // a cancelled drag stays set
}
