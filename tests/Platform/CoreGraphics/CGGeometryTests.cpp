/*
 * Pins down rectangle and affine transform rules with worked values. A rectangle with negative
 * sizes stands for the same area as its positive form, and an impossible result is a null
 * rectangle. Transforms are checked forwards and back through their inverse, within a small
 * tolerance because the rotations use floating point.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "CGAffineTransform.h"
#include "CGGeometry.h"

TEST(CGRect, NegativeSizesAreStandardizedForAccessorsAndEquality) {
    // From (50, 40) the negative sizes reach back to (20, 20), so x spans 20 to 50 and y 20 to 40.
    const CGRect r(50, 40, -30, -20);
    EXPECT_EQ(r.standardized(), CGRect(20, 20, 30, 20));
    EXPECT_EQ(r, CGRect(20, 20, 30, 20));
    EXPECT_DOUBLE_EQ(r.minX(), 20);
    EXPECT_DOUBLE_EQ(r.maxX(), 50);
    EXPECT_DOUBLE_EQ(r.midY(), 30);
    EXPECT_DOUBLE_EQ(r.width(), 30);
    EXPECT_NE(CGRect(0, 0, 1, 1), CGRect(0, 0, 1, 2));
}

TEST(CGRect, ContainsIsHalfOpenAndEmptyRectsContainNothing) {
    const CGRect r(10, 10, 20, 20);
    EXPECT_TRUE(r.contains(CGPoint{10, 10}));
    EXPECT_TRUE(r.contains(CGPoint{29.9, 29.9}));
    // 10 + 20 = 30 is the far edge, which is already outside.
    EXPECT_FALSE(r.contains(CGPoint{30, 20}));
    EXPECT_FALSE(CGRect::zero().contains(CGPoint{0, 0}));
    EXPECT_TRUE(r.contains(CGRect(12, 12, 5, 5)));
    EXPECT_FALSE(r.contains(CGRect(25, 25, 10, 10)));
}

TEST(CGRect, InsetOffsetIntersectionAndUnion) {
    const CGRect r(0, 0, 10, 10);
    EXPECT_EQ(r.insetBy(2, 3), CGRect(2, 3, 6, 4));
    // Taking 6 from both sides would leave a width of 10 - 12 = -2.
    EXPECT_TRUE(r.insetBy(6, 0).isNull());
    EXPECT_EQ(r.offsetBy(5, -5), CGRect(5, -5, 10, 10));
    EXPECT_EQ(r.intersection(CGRect(5, 5, 10, 10)), CGRect(5, 5, 5, 5));
    EXPECT_TRUE(r.intersection(CGRect(20, 20, 1, 1)).isNull());
    EXPECT_EQ(r.unionWith(CGRect(20, 20, 5, 5)), CGRect(0, 0, 25, 25));
}

TEST(CGAffineTransform, MapsPointsWithRotationClockwiseOnAYDownScreen) {
    struct Case {
        CGAffineTransform t;
        CGPoint in, out;
    };
    const double quarter = std::numbers::pi / 2;
    // A chained step acts on the point before the earlier ones: (1, 0) turns to (0, 1), then moves
    // to (10, 1). The other order would give (0, 11).
    const Case cases[] = {
        {CGAffineTransform::identity(), {3, 4}, {3, 4}},
        {CGAffineTransform::makeTranslation(10, -2), {1, 1}, {11, -1}},
        {CGAffineTransform::makeScale(2, 3), {1, 1}, {2, 3}},
        {CGAffineTransform::makeRotation(quarter), {1, 0}, {0, 1}},  // right turns to down: clockwise
        {CGAffineTransform::makeTranslation(10, 0).rotated(quarter), {1, 0}, {10, 1}},
        {CGAffineTransform::makeTranslation(5, 5).scaledBy(2, 2), {1, 1}, {7, 7}},
    };
    for (const Case& c : cases) {
        const CGPoint p = c.t.apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-9);
        EXPECT_NEAR(p.y, c.out.y, 1e-9);
        const CGPoint back = c.t.inverted().apply(p);
        EXPECT_NEAR(back.x, c.in.x, 1e-9);
        EXPECT_NEAR(back.y, c.in.y, 1e-9);
    }
    EXPECT_TRUE(CGAffineTransform::identity().isIdentity());
    // The quarter turn maps (x, y) to (-y, x), so the bounding box spans x -20 to 0 and y 0 to 10.
    const CGRect box = CGAffineTransform::makeRotation(quarter).apply(CGRect(0, 0, 10, 20));
    EXPECT_NEAR(box.minX(), -20, 1e-9);
    EXPECT_NEAR(box.width(), 20, 1e-9);
    EXPECT_NEAR(box.height(), 10, 1e-9);
}
