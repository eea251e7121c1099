/*
 * Checks the components that colours report: ordinary initialisers limit them to 0...1, extended
 * ones keep them as given, and a pattern colour yields none. The last test pins the values of a
 * default-constructed shadow.
 */
#include <gtest/gtest.h>

#include "NSShadow.h"
#include "UIColor.h"
#include "UIGraphicsImageRenderer.h"

TEST(UIColor, ComponentsOfInitialisersAndNamedColours) {
    struct Case {
        UIColor color;
        CGFloat r, g, b, a;
    };
    const Case cases[] = {
        {UIColor(0.1, 0.2, 0.3, 0.4), 0.1, 0.2, 0.3, 0.4},
        {UIColor::white(0.25, 0.5), 0.25, 0.25, 0.25, 0.5},
        {UIColor::lightGray(), 2.0 / 3, 2.0 / 3, 2.0 / 3, 1},
        {UIColor::darkGray(), 1.0 / 3, 1.0 / 3, 1.0 / 3, 1},
        {UIColor::clear(), 0, 0, 0, 0},
        {UIColor::white(), 1, 1, 1, 1},
        {UIColor::red().withAlphaComponent(0.3), 1, 0, 0, 0.3},
        {UIColor(1.5, -1, 0.5, 2), 1, 0, 0.5, 1},  // out-of-range components are limited to 0...1
    };
    for (const Case& c : cases) {
        CGFloat r, g, b, a;
        // Fatal on failure, as the comparisons below would otherwise read r, g, b and a without a
        // value.
        ASSERT_TRUE(c.color.getRed(&r, &g, &b, &a));
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(g, c.g, 1e-12);
        EXPECT_NEAR(b, c.b, 1e-12);
        EXPECT_NEAR(a, c.a, 1e-12);
        // Exact equality works here because the expected colour is built from the components just
        // read back, not from the table's.
        EXPECT_EQ(c.color.cgColor(), (CGColor{r, g, b, a}));
    }
}

TEST(UIColor, ExtendedComponentsStayAndPatternColoursHaveNone) {
    CGFloat r, g, b, a;
    ASSERT_TRUE(UIColor::extended(1.2, -0.06, 0.5, 0.8).getRed(&r, &g, &b, &a));
    EXPECT_EQ((CGColor{r, g, b, a}), (CGColor{1.2, -0.06, 0.5, 0.8}));

    const auto tile = UIGraphicsImageRenderer({2, 2}).image([](CGContext&) {});
    const UIColor pattern = UIColor::patternImage(*tile);
    EXPECT_TRUE(pattern.isPattern());
    EXPECT_FALSE(pattern.getRed(&r, &g, &b, &a));
    EXPECT_FALSE(pattern.getWhite(&r, &a));
    // Changing the alpha must not turn a pattern into a plain colour.
    EXPECT_TRUE(pattern.withAlphaComponent(0.5).isPattern());
    EXPECT_FALSE(UIColor::red().isPattern());
}

TEST(NSShadow, DefaultsToAThirdOfBlackWithoutOffsetOrBlur) {
    const NSShadow s;
    ASSERT_TRUE(s.shadowColor.has_value());
    // Only the alpha is checked, within a tolerance because a third has no exact binary value.
    EXPECT_NEAR(s.shadowColor->alpha(), 1.0 / 3, 1e-12);
    EXPECT_EQ(s.shadowOffset, CGSize{});
    EXPECT_EQ(s.shadowBlurRadius, 0);
}
