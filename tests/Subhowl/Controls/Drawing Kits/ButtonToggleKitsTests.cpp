// The two-state button kits, probed in each state where their drawings put fixed colours, and laid out as
// contact sheets.
#include <gtest/gtest.h>

#include "ArpButtonStyleKit.h"
#include "ButtonStyleKit.h"
#include "FlatToggleStyleKit.h"
#include "KitRenders.h"
#include "LedToggleStyleKit.h"
#include "ToggleSwitchStyleKit.h"
#include "TopUIButtonStyleKit.h"

using namespace KitRenders;
using RenderProbe::near;

namespace {

// Compares the sums of red, green and blue and ignores alpha. The margin of 0.1 is on the sum,
// about 0.033 a channel, so rounding noise does not count as lighter.
bool lighter(const CGColor& a, const CGColor& b) { return a.red + a.green + a.blue > b.red + b.green + b.blue + 0.1; }

TEST(ToggleSwitchStyleKit, KnobRestsLeftWhenOffAndRightWhenOn) {
    const CGColor knob{0.306, 0.306, 0.325, 1};
    const CGColor track{0.133, 0.133, 0.133, 1};
    // The factor enlarges the frame while the scale stays at one pixel per point, so factor 2
    // gives a 120 x 62 image. Probes are written in canvas points and scaled() turns them into
    // pixels: (36, 15) becomes (72, 30).
    for (CGFloat factor : {1.0, 2.0})
        for (bool on : {false, true}) {
            const auto image = render({60, 31}, factor, 1,
                                      [on](const CGRect& f) { ToggleSwitchStyleKit::drawToggleSwitch(f, fit, on); });
            // Knob centres: (16, 15) off, (36, 15) on; the track shows where the knob is not.
            EXPECT_TRUE(near(pixelAt(*image, scaled({on ? 36.0 : 16.0, 15}, factor)), knob, 0.03)) << on;
            // The same two points with the states swapped: a knob drawn at both ends, or stuck at
            // one, would pass one of the two checks but not both.
            EXPECT_TRUE(near(pixelAt(*image, scaled({on ? 16.0 : 36.0, 15}, factor)), track, 0.03)) << on;
            // The knob overhangs the track's far end: x 44...49 when on, 3...8 when off.
            EXPECT_NEAR(pixelAt(*image, scaled({on ? 47.0 : 5.0, 15}, factor)).alpha, 1, 0.01) << on;
            // The mirrored point lies beyond the track at the end the knob has left, so it must
            // stay empty.
            EXPECT_TRUE(near(pixelAt(*image, scaled({on ? 5.0 : 47.0, 15}, factor)), transparent)) << on;
        }
}

TEST(ToggleSwitchStyleKit, InnerShadeDarkensTheKnobsLowerEdge) {
    const auto image =
        render({60, 31}, 2, 1, [](const CGRect& f) { ToggleSwitchStyleKit::drawToggleSwitch(f, fit, false); });
    // Pixels of the doubled image: (32, 30) is canvas point (16, 15), the centre of the knob when
    // off, and (32, 54) is (16, 27), straight below it near the knob's edge.
    const CGColor middle = pixelAt(*image, {32, 30}), bottom = pixelAt(*image, {32, 54});
    EXPECT_TRUE(lighter(middle, bottom));
}

// Besides writing the sheet, writeContactSheet checks each state, so this fails when a cell is
// blank, spills out of its frame or does not scale with it.
TEST(ToggleSwitchStyleKit, ContactSheet) {
    writeContactSheet("ToggleSwitchStyleKit", {60, 31},
                      {{"off", [](const CGRect& f) { ToggleSwitchStyleKit::drawToggleSwitch(f, fit, false); }},
                       {"on", [](const CGRect& f) { ToggleSwitchStyleKit::drawToggleSwitch(f, fit, true); }}});
}

TEST(ArpButtonStyleKit, SlotLightsWhenOn) {
    const CGColor slot{0.157, 0.157, 0.157, 1};
    const CGColor light{181.0 / 255, 198.0 / 255, 194.0 / 255, 1};
    for (CGFloat factor : {1.0, 2.0})
        for (bool on : {false, true}) {
            // Half points in the probes below are floored to a pixel: 17.5 reads column 17 at
            // factor 1 and column 35 at factor 2.
            const auto image =
                render({35, 25}, factor, 1, [on](const CGRect& f) { ArpButtonStyleKit::drawArpButton(f, fit, on); });
            EXPECT_TRUE(near(pixelAt(*image, scaled({17.5, 11}, factor)), on ? light : slot, 0.02)) << on;
            // The key's gradient: key 0 at the bottom, key 3 at the top.
            const CGColor bottom = pixelAt(*image, scaled({4, 20.5}, factor));
            // Column 4 lies well left of the slot's probe at 17.5, and both ends of the gradient
            // are expected to look alike on and off, so lighting the slot must leave the key's
            // face unchanged.
            const CGColor top = pixelAt(*image, scaled({4, 2.5}, factor));
            EXPECT_TRUE(near(bottom, {0.2, 0.2, 0.217, 1}, 0.03)) << on;
            EXPECT_TRUE(near(top, {0.384, 0.384, 0.405, 1}, 0.03)) << on;
            // The drop shadow under the key.
            EXPECT_GT(pixelAt(*image, scaled({17.5, 23.5}, factor)).alpha, 0.1) << on;
        }
}

TEST(ArpButtonStyleKit, ContactSheet) {
    writeContactSheet("ArpButtonStyleKit", {35, 25},
                      {{"off", [](const CGRect& f) { ArpButtonStyleKit::drawArpButton(f, fit, false); }},
                       {"on", [](const CGRect& f) { ArpButtonStyleKit::drawArpButton(f, fit, true); }}});
}

TEST(ButtonStyleKit, MarkGlowsOrangeWhenOn) {
    const CGColor disc{0.306, 0.306, 0.325, 1}, mark{0.243, 0.243, 0.263, 1}, orange{0.902, 0.533, 0.008, 1};
    for (bool on : {false, true}) {
        const auto image =
            render({34, 34}, 1, 1, [on](const CGRect& f) { ButtonStyleKit::drawRoundButton(f, fit, on); });
        EXPECT_TRUE(near(pixelAt(*image, {17, 17}), on ? orange : mark)) << on;
        EXPECT_TRUE(near(pixelAt(*image, {6, 17}), disc)) << on;
        // Four points left of the centre, where the colour tells whether the orange reaches out.
        const CGColor nearMark = pixelAt(*image, {13, 17});
        // Compares two booleans, so it checks both directions: red must exceed blue by more than
        // 0.05 when on and must not when off. The plain disc has slightly more blue than red,
        // 0.325 against 0.306.
        EXPECT_EQ(nearMark.red > nearMark.blue + 0.05, on) << on;
    }
}

TEST(ButtonStyleKit, ContactSheet) {
    writeContactSheet("ButtonStyleKit", {34, 34},
                      {{"off", [](const CGRect& f) { ButtonStyleKit::drawRoundButton(f, fit, false); }},
                       {"on", [](const CGRect& f) { ButtonStyleKit::drawRoundButton(f, fit, true); }}});
}

TEST(LedToggleStyleKit, OffColourWithoutGlowOrWhiteWithGlow) {
    // The three channels differ, so the comparison also covers which channel ends up where.
    const UIColor offColor(0.2, 0.4, 0.6, 1);
    for (CGFloat factor : {1.0, 2.0}) {
        const auto off = render({33, 24}, factor, 1,
                                [&](const CGRect& f) { LedToggleStyleKit::drawLedButton(f, fit, false, offColor); });
        const auto on = render({33, 24}, factor, 1,
                               [&](const CGRect& f) { LedToggleStyleKit::drawLedButton(f, fit, true, offColor); });
        EXPECT_TRUE(near(pixelAt(*off, scaled({15, 11}, factor)), offColor.cgColor()));
        // The off colour is passed here too, but an LED that is on must be white whatever that
        // colour is.
        EXPECT_TRUE(near(pixelAt(*on, scaled({15, 11}, factor)), {1, 1, 1, 1}));
        // Three points above the LED only the glow reaches.
        EXPECT_TRUE(near(pixelAt(*off, scaled({15, 5}, factor)), transparent));
        // pixelAt returns colour that is not premultiplied by alpha, so setting alpha to 1
        // compares the glow's hue whatever its strength. The alpha check comes first because a
        // nearly transparent pixel carries hardly any colour to compare.
        const CGColor glow = pixelAt(*on, scaled({15, 5}, factor));
        EXPECT_GT(glow.alpha, 0.1);
        EXPECT_TRUE(near(glow.copyWithAlpha(1), {1, 1, 1, 1}));
    }
}

TEST(LedToggleStyleKit, ContactSheet) {
    const UIColor offColor(0.2, 0.2, 0.2, 1);
    // Capturing offColor by reference works because writeContactSheet draws the states before it
    // returns and keeps the images, not the closures.
    writeContactSheet("LedToggleStyleKit", {33, 24},
                      {{"off", [&](const CGRect& f) { LedToggleStyleKit::drawLedButton(f, fit, false, offColor); }},
                       {"on", [&](const CGRect& f) { LedToggleStyleKit::drawLedButton(f, fit, true, offColor); }}});
}

// Covers three rules: on ignores the off colour, off shows it, and a translucent off colour keeps
// its alpha. The last case expects {0, 0, 1, 0.5}, with blue still 1, because the pixel is read
// back without premultiplication.
TEST(FlatToggleStyleKit, LampTakesTheStateColour) {
    struct Case {
        bool on;
        UIColor offColor;
        CGColor expected;
    };
    for (const Case& c :
         {Case{true, UIColor(0.5, 0, 0, 1), {0.863, 1, 0.973, 1}}, Case{false, UIColor(0.5, 0, 0, 1), {0.5, 0, 0, 1}},
          Case{false, UIColor(0, 0, 1, 0.5), {0, 0, 1, 0.5}}}) {
        const auto image = RenderProbe::render({35, 35}, 1, [&](CGContext&) {
            FlatToggleStyleKit::drawRoundButton(CGRect(0, 0, 35, 35), fit, c.on, c.offColor);
        });
        EXPECT_TRUE(near(pixelAt(*image, {17, 17}), c.expected));
        // Two points inside the canvas's right edge, already outside the lamp.
        EXPECT_TRUE(near(pixelAt(*image, {33, 17}), transparent));
    }
}

TEST(FlatToggleStyleKit, ContactSheet) {
    const UIColor offColor(0.2, 0.2, 0.2, 1);
    writeContactSheet("FlatToggleStyleKit", {35, 35},
                      {{"off", [&](const CGRect& f) { FlatToggleStyleKit::drawRoundButton(f, fit, false, offColor); }},
                       {"on", [&](const CGRect& f) { FlatToggleStyleKit::drawRoundButton(f, fit, true, offColor); }},
                       {"translucent off", [&](const CGRect& f) {
                            // Even at alpha 0.4 the lamp has to pass the blank-cell check, which
                            // wants summed coverage above 2 % of the canvas: 0.02 x 35 x 35 =
                            // 24.5.
                            FlatToggleStyleKit::drawRoundButton(f, fit, false, UIColor(0.2, 0.2, 0.2, 0.4));
                        }}});
}

bool isLabelInk(const CGColor& c) { return c.alpha > 0.5 && c.red > 0.45; }

// At namespace scope, so the capture-less lambdas in the tests below can use it.
const UIColor topOnColor(0.341, 0.349, 0.345, 1);

TEST(TopUIButtonStyleKit, BodyFollowsTheStateAndTheLabelIsCentred) {
    for (CGFloat factor : {1.0, 2.0})
        for (bool on : {false, true}) {
            const auto image = render({70, 34}, factor, 1, [on](const CGRect& f) {
                TopUIButtonStyleKit::drawUIButton(f, fit, on, "MIDI", 14, topOnColor);
            });
            const CGColor body = on ? topOnColor.cgColor() : CGColor{0.169, 0.169, 0.169, 1};
            EXPECT_TRUE(near(pixelAt(*image, scaled({6, 6}, factor)), body)) << on;
            // The border's 1-point line straddles the body's edge at y 2.
            if (factor == 2) {
                // Pixel (70, 4) is canvas point (35, 2). At factor 2 the line covers y 3 to 5 and
                // fills pixel rows 3 and 4 completely. At factor 1 it would cover 1.5 to 2.5, half
                // of two rows, and blend with its surroundings, so there is no pure border pixel
                // to probe.
                EXPECT_TRUE(near(pixelAt(*image, {70, 4}), {0.067, 0.067, 0.067, 1}, 0.02)) << on;
            }
            const CGRect ink = inkBounds(*image, CGRect(0, 0, 70 * factor, 34 * factor), isLabelInk);
            // Fatal, because without ink the box is the zero rectangle and the centre checks below
            // would report misleading distances.
            ASSERT_FALSE(ink.isEmpty()) << on;
            // The expected centre is that of the 70 x 34 canvas. The tolerances grow with the
            // factor and are wider vertically, since the box encloses the glyphs' ink and not the
            // line's full height.
            EXPECT_NEAR(ink.midX(), 35 * factor, 1.5 * factor) << on;
            EXPECT_NEAR(ink.midY(), 17 * factor, 2.5 * factor) << on;
        }
}

TEST(TopUIButtonStyleKit, EmptyLabelDrawsTheBodyOnlyAndLongLabelsStayInside) {
    const auto empty = render(
        {70, 34}, 1, 1, [](const CGRect& f) { TopUIButtonStyleKit::drawUIButton(f, fit, false, "", 14, topOnColor); });
    // inkBounds returns the zero rectangle when no pixel passes, so an empty box means no label
    // pixel anywhere in the image.
    EXPECT_TRUE(inkBounds(*empty, CGRect(0, 0, 70, 34), isLabelInk).isEmpty());

    const auto wrapped = render({70, 34}, 2, 1, [](const CGRect& f) {
        TopUIButtonStyleKit::drawUIButton(f, fit, false, "a label far too long for one line", 14, topOnColor);
    });
    const CGRect ink = inkBounds(*wrapped, CGRect(0, 0, 140, 68), isLabelInk);
    ASSERT_FALSE(ink.isEmpty());
    // Bounds in pixels of the doubled image: 4 and 64 are canvas y 2 and 32, the body's top and
    // bottom edges. A single line of 14-point text is about 28 pixels high here, so a height above
    // 50 needs more than one line.
    EXPECT_GE(ink.minY(), 4);
    EXPECT_LE(ink.maxY(), 64);
    EXPECT_GT(ink.height(), 50);  // several lines, clipped to the body
}

TEST(TopUIButtonStyleKit, ContactSheet) {
    writeContactSheet(
        "TopUIButtonStyleKit", {70, 34},
        {{"off", [](const CGRect& f) { TopUIButtonStyleKit::drawUIButton(f, fit, false, "MIDI", 14, topOnColor); }},
         {"on", [](const CGRect& f) { TopUIButtonStyleKit::drawUIButton(f, fit, true, "MIDI", 14, topOnColor); }},
         {"small text",
          [](const CGRect& f) { TopUIButtonStyleKit::drawUIButton(f, fit, true, "Presets", 11, topOnColor); }},
         {"empty", [](const CGRect& f) { TopUIButtonStyleKit::drawUIButton(f, fit, false, "", 14, topOnColor); }},
         {"wrapped", [](const CGRect& f) {
              TopUIButtonStyleKit::drawUIButton(f, fit, false, "a label far too long for one line", 14, topOnColor);
          }}});
}

}  // namespace
