/*
 * Checks bezier paths in two ways: by asking them for bounds and containment, and by drawing them
 * into a small image and reading its pixels. The y axis points down, so the bottom corners have
 * the larger y.
 */
#include <gtest/gtest.h>

#include "RenderProbe.h"
#include "UIBezierPath.h"
#include "UIColor.h"

using RenderProbe::near;
using RenderProbe::pixel;

TEST(UIBezierPath, RoundedRectangleRoundsOnlyTheChosenCorners) {
    const auto path = UIBezierPath::roundedRect(CGRect(10, 10, 80, 80), UIRectCorner::bottomLeft | UIRectCorner::bottomRight,
                                                CGSize{20, 20});
    auto image = RenderProbe::render({100, 100}, 1, [&](CGContext&) {
        UIColor::red().setFill();
        path.fill();
    });
    struct Probe {
        CGPoint p;
        bool inside;
    };
    // The bottom left arc has its centre at (30, 70) and a radius of 20. (12, 88) is about 25.5
    // away and so outside, (16, 80) about 17.2 and so inside.
    const Probe probes[] = {
        {{11, 11}, true}, {{88, 11}, true},     // square top corners
        {{12, 88}, false}, {{88, 88}, false},   // rounded bottom corners
        {{50, 88}, true}, {{16, 80}, true},     // along the bottom edge and inside the arc
    };
    for (const Probe& pr : probes) {
        EXPECT_EQ(path.contains(pr.p), pr.inside) << pr.p.x << ", " << pr.p.y;
        EXPECT_NEAR(pixel(*image, int(pr.p.x), int(pr.p.y)).alpha, pr.inside ? 1.0 : 0.0, 0.05) << pr.p.x << ", " << pr.p.y;
    }
    EXPECT_EQ(path.bounds(), CGRect(10, 10, 80, 80));
}

TEST(UIBezierPath, ShapesBoundsAndNonZeroContainment) {
    EXPECT_TRUE(UIBezierPath().isEmpty());
    EXPECT_TRUE(UIBezierPath().bounds().isNull());
    EXPECT_FALSE(UIBezierPath().contains({0, 0}));

    const auto oval = UIBezierPath::ovalIn(CGRect(0, 0, 100, 50));
    EXPECT_TRUE(oval.contains({50, 25}));
    EXPECT_FALSE(oval.contains({3, 3}));
    EXPECT_EQ(oval.bounds(), CGRect(0, 0, 100, 50));

    // Two overlapping squares wound the same way: the overlap is inside by the non-zero rule, outside by even-odd.
    UIBezierPath twice = UIBezierPath::rect(CGRect(0, 0, 20, 20));
    const UIBezierPath second = UIBezierPath::rect(CGRect(10, 10, 20, 20));
    // Replays the second square into the first path, making both subpaths of one. A rectangle has
    // no curves, so what is neither a move nor a line is its close.
    for (const auto& e : second.cgPath().elements()) {
        if (e.type == CGPath::ElementType::moveTo) twice.move(e.points[0]);
        else if (e.type == CGPath::ElementType::lineTo) twice.addLine(e.points[0]);
        else twice.close();
    }
    // The point lies in both squares, so its winding number is 2: not zero, but even.
    EXPECT_TRUE(twice.contains({15, 15}));
    twice.setUsesEvenOddFillRule(true);
    EXPECT_FALSE(twice.contains({15, 15}));

    // Bounds include curve control points.
    UIBezierPath curve;
    curve.move({0, 0});
    curve.addCurve({10, 0}, {0, -10}, {10, -10});
    // The curve itself only rises to y = -7.5; the height of 10 comes from the control points.
    EXPECT_EQ(curve.bounds(), CGRect(0, -10, 10, 10));
}

TEST(UIBezierPath, StrokeUsesItsLineWidthAndCap) {
    auto image = RenderProbe::render({60, 40}, 1, [](CGContext&) {
        UIColor::black().setStroke();
        UIBezierPath butt;
        butt.move({10, 10});
        butt.addLine({50, 10});
        butt.setLineWidth(6);
        butt.stroke();
        // The copy keeps the width of 6 and moves to y = 30, clear of the first line.
        UIBezierPath round = butt;
        round.apply(CGAffineTransform::makeTranslation(0, 20));
        round.setLineCapStyle(CGLineCap::round);
        round.stroke();
    });
    EXPECT_TRUE(near(pixel(*image, 30, 12), {0, 0, 0, 1}));  // 6 wide: 7...13
    EXPECT_TRUE(near(pixel(*image, 30, 14), {0, 0, 0, 0}));
    EXPECT_TRUE(near(pixel(*image, 8, 10), {0, 0, 0, 0}));   // butt: stops at the end point
    EXPECT_TRUE(near(pixel(*image, 8, 30), {0, 0, 0, 1}));   // round: a half disc past it
}
