/*
 * Checks two pieces of arithmetic the drawing code rests on: placing a canvas rectangle inside a
 * target rectangle, and mixing two colours. The placement cases are a table fed to one
 * parameterized test, so a new case needs only a new row. The plain tests after it cover the raw
 * values, hashing and equality of the resizing modes, and the colour mix at both ends and in
 * between. No test shares state with another.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "ResizingBehavior.h"
#include "UIColorMixing.h"

namespace {

struct FitCase {
    const char* name;
    ResizingBehavior behavior;
    CGRect rect;
    CGRect target;
    CGRect expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FitCase; a failing case then prints its name.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ResizingBehaviorApply : public ::testing::TestWithParam<FitCase> {};

TEST_P(ResizingBehaviorApply, PlacesTheCanvasInTheTarget) {
    const FitCase& c = GetParam();
    // The canvas is the object the target is applied to, and the order matters: 60 x 31 fitted
    // into 120 x 31 gives scale min(2, 1) = 1 and x = (120 - 60) / 2 = 30.
    const CGRect got = c.behavior.apply(c.rect, c.target);
    EXPECT_DOUBLE_EQ(got.origin.x, c.expected.origin.x);
    EXPECT_DOUBLE_EQ(got.origin.y, c.expected.origin.y);
    EXPECT_DOUBLE_EQ(got.size.width, c.expected.size.width);
    EXPECT_DOUBLE_EQ(got.size.height, c.expected.size.height);
}

using R = ResizingBehavior;
// The last lambda turns each row's name into part of the test's name, so names must be unique and
// hold only letters, digits and underscores. Filling shows the opposite choice of scale: max(2, 1)
// = 2 makes the height 62 and y = (31 - 62) / 2 = -15.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizingBehaviorApply,
    ::testing::Values(
        FitCase{"fit_wide_frame_scale_1_centred", R::uniformFit, {0, 0, 60, 31}, {0, 0, 120, 31}, {30, 0, 60, 31}},
        FitCase{"fit_twice_the_canvas", R::uniformFit, {0, 0, 60, 31}, {0, 0, 120, 62}, {0, 0, 120, 62}},
        FitCase{"fit_offset_target", R::uniformFit, {0, 0, 35, 35}, {10, 20, 70, 35}, {27.5, 20, 35, 35}},
        FitCase{"fit_meter_wide_frame", R::uniformFit, {0, 0, 30, 110}, {0, 0, 60, 110}, {15, 0, 30, 110}},
        FitCase{"fit_square_touch_frame_by_height", R::uniformFit, {0, 0, 40, 57}, {0, 0, 57, 57}, {8.5, 0, 40, 57}},
        FitCase{"fill_wide_frame_by_width", R::uniformFill, {0, 0, 60, 31}, {0, 0, 120, 31}, {0, -15.5, 120, 62}},
        FitCase{"free_scale_doubles_width_only", R::freeScale, {0, 0, 35, 35}, {0, 0, 70, 35}, {0, 0, 70, 35}},
        FitCase{"no_scale_centred", R::noScale, {0, 0, 60, 31}, {0, 0, 100, 51}, {20, 10, 60, 31}},
        FitCase{"no_scale_smaller_frame_overflows", R::noScale, {0, 0, 60, 31}, {0, 0, 30, 10}, {-15, -10.5, 60, 31}},
        FitCase{"equal_rectangles_unchanged", R::uniformFill, {0, 0, 60, 31}, {0, 0, 60, 31}, {0, 0, 60, 31}},
        FitCase{"zero_target_gives_the_canvas", R::uniformFit, {0, 0, 60, 31}, {0, 0, 0, 0}, {0, 0, 60, 31}},
        FitCase{"zero_target_even_for_free_scale", R::freeScale, {0, 0, 35, 35}, {0, 0, 0, 0}, {0, 0, 35, 35}},
        FitCase{
            "negative_target_width_by_its_size", R::uniformFit, {0, 0, 60, 31}, {120, 0, -120, 31}, {30, 0, 60, 31}},
        FitCase{"negative_canvas_width_standardized", R::freeScale, {60, 0, -60, 31}, {0, 0, 120, 31}, {0, 0, 120, 31}},
        FitCase{
            "zero_width_target_is_not_the_zero_rect", R::uniformFit, {0, 0, 60, 31}, {10, 0, 0, 31}, {10, 15.5, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResizingBehavior, RawValuesRoundTripAndOthersGiveNone) {
    for (int raw = 0; raw <= 3; ++raw) {
        const auto behavior = ResizingBehavior::make(raw);
        ASSERT_TRUE(behavior.has_value());
        EXPECT_EQ(behavior->rawValue(), raw);
    }
    EXPECT_EQ(ResizingBehavior::make(0), ResizingBehavior(ResizingBehavior::uniformFit));
    EXPECT_EQ(ResizingBehavior::make(3), ResizingBehavior(ResizingBehavior::noScale));
    EXPECT_FALSE(ResizingBehavior::make(4).has_value());
    EXPECT_FALSE(ResizingBehavior::make(-1).has_value());
    // Five entries, one of them a repeat, must leave four: equal behaviours have to hash alike and
    // compare equal.
    std::unordered_set<ResizingBehavior> set{R::uniformFit, R::uniformFill, R::freeScale, R::noScale, R::uniformFit};
    EXPECT_EQ(set.size(), 4u);
}

TEST(UIColorMixed, MixesEveryComponentAlphaIncluded) {
    const UIColor a(0.2, 0.4, 0.6, 1), b(0.6, 0.0, 1.0, 0.5);
    struct Case {
        CGFloat fraction;
        UIColor expected;
    };
    // Each component moves linearly from a to b. At 0.25 red is 0.2 + 0.25 * 0.4 = 0.3 and alpha
    // is 1 - 0.25 * 0.5 = 0.875.
    for (const Case& c :
         {Case{0, a}, Case{1, b}, Case{0.5, UIColor(0.4, 0.2, 0.8, 0.75)}, Case{0.25, UIColor(0.3, 0.3, 0.7, 0.875)}}) {
        const CGColor got = mixed(a, b, c.fraction).cgColor(), want = c.expected.cgColor();
        // The small tolerance absorbs binary rounding of decimal fractions; the streamed fraction
        // tells which case failed.
        EXPECT_NEAR(got.red, want.red, 1e-12) << c.fraction;
        EXPECT_NEAR(got.green, want.green, 1e-12) << c.fraction;
        EXPECT_NEAR(got.blue, want.blue, 1e-12) << c.fraction;
        EXPECT_NEAR(got.alpha, want.alpha, 1e-12) << c.fraction;
    }
}

}  // namespace
