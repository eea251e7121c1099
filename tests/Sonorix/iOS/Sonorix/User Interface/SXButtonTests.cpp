/*
 * Draws a button into an image and samples its pixels for outline, fill and title, and presses it
 * with touches sent through the fixture's window or straight to the view. Expected colours come
 * from the shared stylist's palette, which moves on as buttons are made, so the order of
 * construction is part of those checks. The title checks put pure green text on a blue fill, so
 * that its pixels can be told from the rest.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ColorBytes.h"
#include "NSString.h"
#include "RenderProbe.h"
#include "SXButton.h"
#include "SonorixUIFixture.h"
#include "UIImage.h"

using namespace SonorixUI;

namespace {


// Red, green and blue each lowered by 0.11.
CGColor darker(const CGColor& c) { return {c.red - 0.11, c.green - 0.11, c.blue - 0.11, c.alpha}; }

// Matches the green title but not the blue fill, the white or grey outline, or empty pixels. At a
// letter's edge green mixes with blue: half coverage gives (0, 0.5, 0.5), which is refused, so a
// pixel counts only when more than half of it is text.
bool isText(const CGColor& c) { return c.alpha > 0.5 && c.green > 0.5 && c.red < 0.5 && c.blue < 0.6; }

// The rows and columns holding the title's green ink.
struct Ink {
    // With no ink found, top stays huge and bottom stays −1, so checks such as top at most 3 or
    // bottom at least 36 fail instead of passing on a blank image.
    int top = std::numeric_limits<int>::max(), bottom = -1, left = std::numeric_limits<int>::max(), right = -1;
};
Ink ink(const UIImage& image) {
    Ink found;
    for (int y = 0; y < image.cgImage()->height(); ++y)
        for (int x = 0; x < image.cgImage()->width(); ++x)
            if (isText(RenderProbe::pixel(image, x, y))) {
                found.top = std::min(found.top, y);
                found.bottom = std::max(found.bottom, y);
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
            }
    return found;
}

}  // namespace

using SXButtonTests = SonorixUIFixture;

// Relies on the palette standing at its first entry when the test starts. The button given a
// colour must still take an entry, which shows only in the colour that comes next.
TEST_F(SXButtonTests, TakesPaletteColoursEvenWhenGivenOne) {
    SXButton plain(CGRect(0, 0, 100, 40));
    EXPECT_TRUE(RenderProbe::near(plain.color().cgColor(), bytes(238, 66, 102), 1e-12));
    EXPECT_TRUE(RenderProbe::near(plain.highlightedColor().cgColor(), darker(bytes(238, 66, 102)), 1e-12));

    SXButton given("Go", UIColor(0.2, 0.4, 0.6, 1), CGRect(0, 0, 100, 40), [](SXButton&) {});
    EXPECT_TRUE(RenderProbe::near(given.highlightedColor().cgColor(), {0.09, 0.29, 0.49, 1}, 1e-12));
    EXPECT_TRUE(given.clipsToBounds());
    // Each button advanced the palette by one: the next colour is entry 3.
    EXPECT_TRUE(RenderProbe::near(SXStylist::sharedInstance().nextColor().cgColor(), bytes(36, 110, 185), 1e-12));

    // A colour with no darker shade is its own highlight.
    const auto tile = RenderProbe::render({2, 2}, 1, [](CGContext&) {});
    SXButton patterned("P", UIColor::patternImage(*tile), CGRect(0, 0, 100, 40), [](SXButton&) {});
    EXPECT_EQ(patterned.highlightedColor(), patterned.color());
}

TEST_F(SXButtonTests, OutlineAndFillFollowStyleThemeAndPress) {
    struct Case {
        SXTheme theme;
        SXButtonStyle style;
        bool pressed;
        CGColor border;
    };
    const CGColor white{1, 1, 1, 1}, grey{0.3, 0.3, 0.3, 1};
    const Case cases[] = {
        {SXTheme::midnight, SXButtonStyle::standard, false, white},
        {SXTheme::midnight, SXButtonStyle::round, true, white},
        {SXTheme::basic, SXButtonStyle::standard, true, grey},
        {SXTheme::basic, SXButtonStyle::round, false, grey},
    };
    for (const Case& c : cases) {
        SXStylist::sharedInstance().setTheme(c.theme);
        auto button = std::make_shared<SXButton>(CGRect(0, 0, 100, 40));
        button->setStyle(c.style);
        // Sent without a matching end, so the button is still pressed when it is rendered. The
        // handler has to accept an empty touch set and a null event.
        if (c.pressed) button->touchesBegan({}, nullptr);
        const auto image = RenderProbe::render(*button);
        const CGColor fill = (c.pressed ? button->highlightedColor() : button->color()).cgColor();
        EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, 50, 20), fill)) << int(c.style) << c.pressed;
        // The 3-point stroke lies inside the bounds on every side.
        for (auto [x, y] : {std::pair{1, 20}, {98, 20}, {50, 1}, {50, 38}})
            EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*image, x, y), c.border)) << x << "," << y;
        // A corner: rounded by 3 it is still outline; a pill leaves it empty.
        const CGColor corner = RenderProbe::pixel(*image, 2, 2);
        if (c.style == SXButtonStyle::standard) {
            EXPECT_TRUE(RenderProbe::near(corner, c.border));
        } else {
            // Pixel (2, 2) has its centre at (2.5, 2.5). A pill 40 high has ends of radius 20
            // centred at (20, 20), about 24.7 away, so the pixel lies outside. With radius 3 the
            // corner's centre is (3, 3), only 0.7 away.
            EXPECT_TRUE(RenderProbe::near(corner, {0, 0, 0, 0}));
        }
    }
}

TEST_F(SXButtonTests, ALongTitleWrapsCentredAndATallOneIsClippedToItsArea) {
    const std::string title = "wrap this title onto lines";
    auto make = [&](CGFloat height) {
        auto button = std::make_shared<SXButton>(title, UIColor(0, 0, 1, 1), CGRect(0, 0, 120, height),
                                                 [](SXButton&) {});
        button->setTextColor(UIColor(0, 1, 0, 1));
        return button;
    };
    const NSStringAttributes attributes{UIFont::boldSystemFont(24), std::nullopt, std::nullopt};
    const CGFloat lineHeight = NSString("w").boundingRect({100, 1000}, NSStringDrawingOptions::usesLineFragmentOrigin,
                                                          attributes).height();

    const Ink wrapped = ink(*RenderProbe::render(*make(160)));
    EXPECT_GT(wrapped.bottom - wrapped.top, lineHeight * 1.5);  // more than one line
    EXPECT_NEAR((wrapped.top + wrapped.bottom) / 2.0, 80, 6);   // centred vertically
    EXPECT_GE(wrapped.left, 10);
    EXPECT_LT(wrapped.right, 110);

    // The wrapped title needs more than the 40 rows there are, so its ink must come close to both
    // the first row, 0, and the last, 39, while the side margins of 10 still hold.
    const Ink clipped = ink(*RenderProbe::render(*make(40)));
    EXPECT_LE(clipped.top, 3);
    EXPECT_GE(clipped.bottom, 36);
    EXPECT_GE(clipped.left, 10);
    EXPECT_LT(clipped.right, 110);
}

TEST_F(SXButtonTests, PressAndReleaseCallbacksAndACancelledPress) {
    int pressed = 0, released = 0;
    auto button = place(std::make_shared<SXButton>("Go", UIColor::red(), CGRect(100, 100, 100, 40),
                                                   [&](SXButton&) { ++pressed; }));
    button->setReleaseCallback([&](SXButton& b) {
        ++released;
        EXPECT_TRUE(b.isHighlighted());  // the callback comes first
    });

    auto touch = window->touchDown({150, 120});
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->transform(), CGAffineTransform::makeScale(0.98, 0.98));
    window->touchUp(touch, {400, 400});  // wherever the finger ends
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(button->transform().isIdentity());

    // The second press counts like the first, but its cancel must not run the release callback, so
    // released stays at 1.
    window->cancelTouches({window->touchDown({150, 120})});
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(button->isHighlighted());  // until a touch ends
}
