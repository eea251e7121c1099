#include <gtest/gtest.h>

#include <map>

#include "SmoothScrollValuators.h"

namespace {

using Axis = SmoothScrollValuators::Axis;

// A touchpad (valuators 2 and 3, 120 to a click, the horizontal one reversed) and a mouse with a plain wheel: the
// distance in clicks is the move since the last value, nothing for a first value, a restart or a device without
// scroll valuators.
TEST(SmoothScrollValuatorsTests, DistancesAreTheValuatorsMovesSinceTheirLastValueInClicks) {
    SmoothScrollValuators valuators;
    valuators.setDevice(11, {{2, Axis::horizontal, -120}, {3, Axis::vertical, 120}});
    valuators.setDevice(12, {});
    EXPECT_TRUE(valuators.scrollsSmoothly(11));
    EXPECT_FALSE(valuators.scrollsSmoothly(12));
    EXPECT_FALSE(valuators.knows(13));

    const struct {
        int device;
        std::map<int, double> values;
        bool restartFirst;
        double x, y;
    } motions[] = {
        {11, {{0, 400}, {3, 1000}}, false, 0, 0},  // the first value: where counting starts
        {11, {{3, 1060}}, false, 0, 0.5},          // half a click down
        {11, {{3, 1000}}, false, 0, -0.5},         // and back up
        {11, {{2, 500}}, false, 0, 0},             // the horizontal one's first value
        {11, {{2, 380}, {3, 1240}}, false, 1, 2},  // right (reversed) and down at once
        {11, {{0, 900}}, false, 0, 0},             // a pointer move only
        {11, {{3, 5000}}, true, 0, 0},             // after a restart: a new start, no jump
        {11, {{3, 5120}}, false, 0, 1},
        {12, {{3, 300}}, false, 0, 0},             // no scroll valuators
        {13, {{3, 300}}, false, 0, 0},             // unknown
    };
    for (const auto& m : motions) {
        SCOPED_TRACE(m.values.begin()->second);
        if (m.restartFirst) valuators.restart();
        const auto clicks = valuators.scroll(m.device, m.values);
        EXPECT_DOUBLE_EQ(clicks.x, m.x);
        EXPECT_DOUBLE_EQ(clicks.y, m.y);
    }

    // A device that changed forgets its positions.
    valuators.setDevice(11, {{3, Axis::vertical, 15}});
    EXPECT_DOUBLE_EQ(valuators.scroll(11, {{3, 100}}).y, 0);
    EXPECT_DOUBLE_EQ(valuators.scroll(11, {{3, 130}}).y, 2);
}

}  // namespace
