/*
 * Checks the colours the stylist hands out and the free function lighter(). The palette is read
 * through nextColor(), which moves a counter kept in the stylist, so these checks depend on the
 * order of reads. The background and font colours depend on the theme last set. Colours built from
 * bytes are compared within 1e-12, black and white for equality.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ColorBytes.h"
#include "RenderProbe.h"
#include "SXStylist.h"
#include "UIColorExtension.h"
#include "UIImage.h"

using namespace SonorixUI;

namespace {


// The order matters, as the tests index this array: a new stylist starts at entry 1, and a restart
// gives entry 0.
const CGColor kPalette[] = {bytes(165, 26, 216), bytes(238, 66, 102), bytes(244, 96, 54), bytes(36, 110, 185),
                            bytes(14, 173, 105)};

}  // namespace

TEST(SXStylist, HandsOutThePaletteFromItsSecondEntryAcrossThemeChanges) {
    SXStylist stylist;
    // Switching themes between reads neither restarts nor skips the sequence.
    const std::vector<int> expected = {1, 2, 3, 4, 0, 1, 2};
    for (size_t i = 0; i < expected.size(); ++i) {
        stylist.setTheme(i % 2 ? SXTheme::basic : SXTheme::midnight);
        EXPECT_TRUE(RenderProbe::near(stylist.nextColor().cgColor(), kPalette[expected[i]], 1e-12)) << "read " << i;
    }
    // A counter set outside the palette starts it over instead of reading past its end.
    for (int64_t outside : {int64_t(4), int64_t(9), int64_t(-7)}) {
        // 4 is the last index of the five entries, so the next read wraps to entry 0. 9 and -7
        // must land there too.
        stylist.setCounter(outside);
        EXPECT_TRUE(RenderProbe::near(stylist.nextColor().cgColor(), kPalette[0], 1e-12)) << outside;
    }
}

TEST(SXStylist, ThemeColoursAndStateColours) {
    SXStylist stylist;
    EXPECT_EQ(stylist.theme(), SXTheme::midnight);
    EXPECT_TRUE(RenderProbe::near(stylist.bgColor().cgColor(), bytes(26, 26, 26), 1e-12));
    EXPECT_EQ(stylist.fontColor(), UIColor::white());
    stylist.setTheme(SXTheme::basic);
    EXPECT_EQ(stylist.bgColor(), UIColor::white());
    EXPECT_EQ(stylist.fontColor(), UIColor::black());
    EXPECT_TRUE(RenderProbe::near(stylist.colorForTrueValue().cgColor(), bytes(35, 206, 92), 1e-12));
    EXPECT_TRUE(RenderProbe::near(stylist.colorForFalseValue().cgColor(), bytes(255, 22, 22), 1e-12));
    EXPECT_EQ(&SXStylist::sharedInstance(), &SXStylist::sharedInstance());
}

TEST(SXStylist, LighterAddsTheFractionCappedAtOneWithNoFloor) {
    struct Case {
        CGColor color;
        CGFloat percentage;
        CGColor expected;
    };
    // The percentage is divided by 100 and added to red, green and blue, while alpha stays. With
    // -11, green goes from 0.05 to -0.06 and is left negative; with 20, red would be 1.1 and is
    // capped at 1.0.
    const Case cases[] = {
        {{0.5, 0.05, 1.0, 0.7}, -11, {0.39, -0.06, 0.89, 0.7}},
        {{0.9, 0.5, 0.2, 1}, 20, {1.0, 0.7, 0.4, 1}},
        {{0.2, 0.4, 0.6, 0.5}, 0, {0.2, 0.4, 0.6, 0.5}},
    };
    for (const Case& c : cases) {
        auto result = lighter(UIColor(c.color), c.percentage);
        ASSERT_TRUE(result.has_value());
        CGFloat r, g, b, a;
        ASSERT_TRUE(result->getRed(&r, &g, &b, &a));
        EXPECT_NEAR(r, c.expected.red, 1e-12);
        EXPECT_NEAR(g, c.expected.green, 1e-12);
        EXPECT_NEAR(b, c.expected.blue, 1e-12);
        EXPECT_NEAR(a, c.expected.alpha, 1e-12);
    }
    // A pattern colour has no red, green and blue to add to, so the result is empty.
    const auto tile = RenderProbe::render({2, 2}, 1, [](CGContext&) {});
    EXPECT_FALSE(lighter(UIColor::patternImage(*tile), 20).has_value());
}
