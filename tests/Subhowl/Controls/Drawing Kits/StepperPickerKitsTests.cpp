// The stepper and picker kits, probed for their pressed buttons, centred text and selected icons, and laid out
// as contact sheets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ArpDirectionStyleKit.h"
#include "FilterPickerStyleKit.h"
#include "KitRenders.h"
#include "LFOPickerStyleKit.h"
#include "StepperStyleKit.h"
#include "SynthWaveKit.h"
#include "TempoStyleKit.h"

using namespace KitRenders;
using RenderProbe::near;

namespace {

// The colour expected of the arrows in the stepper, tempo and direction kits. Two text tests
// declare a local rectangle of the same name, which hides this one there.
const CGColor ink{0.855, 0.855, 0.855, 1};

// The 0.5 threshold on red keeps out the button and box greys, the brightest of which is 0.388 or
// less. The arrows' ink passes as well, so callers must search a rectangle that leaves the arrows
// out.
bool isTextInk(const CGColor& c) { return c.alpha > 0.5 && c.red > 0.5; }

// Value 1 lights the left button and 2 the right one; 0 and 3 must light neither. Running every
// value at two frame sizes also shows that the probes move with the fitted canvas.
TEST(StepperStyleKit, PressedValueLightsOnlyItsButton) {
    const CGColor pressed{0.369, 0.369, 0.388, 1}, button{0.243, 0.243, 0.263, 1}, box{0.2, 0.2, 0.2, 1};
    for (CGFloat factor : {1.0, 2.0})
        for (CGFloat valuePressed : {0.0, 1.0, 2.0, 3.0}) {
            // The factor enlarges the frame while the pixel density stays 1, so each probe has to
            // be scaled by the same factor: at 2, the point (28, 8) is read at (56, 16).
            const auto image = render({109, 37}, factor, 1, [valuePressed](const CGRect& f) {
                StepperStyleKit::drawStepper(f, fit, valuePressed, "5");
            });
            EXPECT_TRUE(near(pixelAt(*image, scaled({28, 8}, factor)), valuePressed == 1 ? pressed : button))
                << valuePressed;
            EXPECT_TRUE(near(pixelAt(*image, scaled({100, 8}, factor)), valuePressed == 2 ? pressed : button))
                << valuePressed;
            // The box between the buttons keeps its colour whichever value is pressed.
            EXPECT_TRUE(near(pixelAt(*image, scaled({40, 8}, factor)), box)) << valuePressed;
            // The arrows: pointing left with the tip at 13.5, right with the tip at 93.
            EXPECT_TRUE(near(pixelAt(*image, scaled({17.5, 17.5}, factor)), ink, 0.05)) << valuePressed;
            EXPECT_TRUE(near(pixelAt(*image, scaled({91, 17.5}, factor)), ink, 0.05)) << valuePressed;
            // Just past the tip there must be no ink. The tolerance is wider here than for the
            // arrow itself because in a negative check that makes the test stricter: even a colour
            // within 0.2 of the ink fails.
            EXPECT_FALSE(near(pixelAt(*image, scaled({12, 17.5}, factor)), ink, 0.2)) << valuePressed;
            EXPECT_FALSE(near(pixelAt(*image, scaled({95, 17.5}, factor)), ink, 0.2)) << valuePressed;
        }
}

TEST(StepperStyleKit, TextIsCentredInTheBoxAndClippedToIt) {
    for (const char* text : {"16", "∞", "3"})
        for (CGFloat factor : {1.0, 2.0}) {
            const auto image = render({109, 37}, factor, 1,
                                      [text](const CGRect& f) { StepperStyleKit::drawStepper(f, fit, 0, text); });
            // The searched area spans 36 to 70 across and 3 to 32 down in canvas points, so its
            // middle is (53, 17.5), the centre expected below.
            const CGRect ink = inkBounds(*image, CGRect(36 * factor, 3 * factor, 34 * factor, 29 * factor), isTextInk);
            // An empty result has no meaningful centre, so the test stops here if no text was
            // found.
            ASSERT_FALSE(ink.isEmpty()) << text;
            EXPECT_NEAR(ink.midX(), 53 * factor, 1.5 * factor) << text;
            // The vertical allowance is twice the horizontal one, since a glyph's ink need not sit
            // in the middle of its line.
            EXPECT_NEAR(ink.midY(), 17.5 * factor, 3 * factor) << text;
        }
    // Many lines: the block is centred on the box and cut at its edges.
    const auto image =
        render({109, 37}, 2, 1, [](const CGRect& f) { StepperStyleKit::drawStepper(f, fit, 0, "1 2 3 4 5 6 7 8 9"); });
    // These are pixels at factor 2: the same 36 to 70 points across, but the full 37 points of
    // height, so that text spilling above or below the box would be found.
    const CGRect column(72, 0, 68, 74);
    const CGRect ink = inkBounds(*image, column, isTextInk);
    // The limits of 4 and 66 pixels are 2 and 33 points, one point beyond the area searched for
    // the single-line texts on either side.
    EXPECT_GE(ink.minY(), 4);
    EXPECT_LE(ink.maxY(), 66);
}

TEST(StepperStyleKit, ContactSheet) {
    std::vector<KitState> states;
    // The first element names the pair type and the other braces take it from there. The lambdas
    // are kept in the list and outlive each pass, so they capture by copy; the text is a pointer
    // to a literal, which stays valid.
    for (auto [pressed, text] : {std::pair{0.0, "16"}, {1.0, "15"}, {2.0, "17"}, {0.0, "∞"}})
        states.push_back({"pressed " + std::to_string(int(pressed)) + " " + text,
                          [pressed, text](const CGRect& f) { StepperStyleKit::drawStepper(f, fit, pressed, text); }});
    writeContactSheet("StepperStyleKit", {109, 37}, states);
}

// Value 1 lights the left button, the one with the down arrow, and 2 the right one with the up
// arrow. The display above them must not change with either.
TEST(TempoStyleKit, PressedButtonsArrowsAndCentredTempo) {
    const CGColor pressed{0.369, 0.369, 0.388, 1}, button{0.306, 0.306, 0.325, 1}, display{0.212, 0.208, 0.216, 1};
    for (CGFloat factor : {1.0, 2.0})
        for (CGFloat valuePressed : {0.0, 1.0, 2.0}) {
            const auto image = render({82, 77}, factor, 1, [valuePressed](const CGRect& f) {
                TempoStyleKit::drawTempoStepper(f, fit, valuePressed, "120 bpm");
            });
            EXPECT_TRUE(near(pixelAt(*image, scaled({8, 66}, factor)), valuePressed == 1 ? pressed : button));
            EXPECT_TRUE(near(pixelAt(*image, scaled({74, 66}, factor)), valuePressed == 2 ? pressed : button));
            EXPECT_TRUE(near(pixelAt(*image, scaled({7, 4}, factor)), display));
            // Up on the plus button, tip at (61.5, 51); down on the minus button, tip at (20.5, 59).
            EXPECT_TRUE(near(pixelAt(*image, scaled({61.5, 56}, factor)), ink, 0.05));
            // This probe lies 1.5 points above the upward tip at 51; the one for the downward
            // arrow lies 1.5 points below its tip at 59. Ink at either would mean an arrow too
            // long or out of place.
            EXPECT_FALSE(near(pixelAt(*image, scaled({61.5, 49.5}, factor)), ink, 0.2));
            EXPECT_TRUE(near(pixelAt(*image, scaled({20.5, 54}, factor)), ink, 0.05));
            EXPECT_FALSE(near(pixelAt(*image, scaled({20.5, 60.5}, factor)), ink, 0.2));

            // The area runs from 4 to 78 across and 1 to 33 down, which puts its centre at (41,
            // 17). It ends above the buttons, so their arrows cannot count as text.
            const CGRect text = inkBounds(*image, CGRect(4 * factor, 1 * factor, 74 * factor, 32 * factor), isTextInk);
            ASSERT_FALSE(text.isEmpty());
            EXPECT_NEAR(text.midX(), 41 * factor, 1.5 * factor);
            EXPECT_NEAR(text.midY(), 17 * factor, 3 * factor);
        }
}

TEST(TempoStyleKit, ContactSheet) {
    std::vector<KitState> states;
    for (auto [pressed, text] : {std::pair{0.0, "120 bpm"}, {1.0, "119 bpm"}, {2.0, "121 bpm"}, {0.0, "360 bpm"}})
        states.push_back({"pressed " + std::to_string(int(pressed)) + " " + text, [pressed, text](const CGRect& f) {
                              TempoStyleKit::drawTempoStepper(f, fit, pressed, text);
                          }});
    writeContactSheet("TempoStyleKit", {82, 77}, states);
}

// Segments count from 0, so direction 0 is a real choice here, unlike in the filter and wave
// pickers. The values 1.5 and -1 equal no segment and must leave all three unlit, which rules out
// rounding to the nearest.
TEST(ArpDirectionStyleKit, SelectedSegmentAndArrows) {
    const CGColor selected{0.306, 0.306, 0.325, 1}, normal{0.2, 0.2, 0.2, 1};
    const CGPoint segmentProbe[3] = {{5, 6}, {40, 27}, {75, 6}};
    for (CGFloat factor : {1.0, 2.0})
        for (CGFloat direction : {0.0, 1.0, 2.0, 1.5, -1.0}) {
            const auto image = render({109, 37}, factor, 1, [direction](const CGRect& f) {
                ArpDirectionStyleKit::drawArpDirectionButton(f, fit, direction);
            });
            for (int segment = 0; segment < 3; ++segment)
                EXPECT_TRUE(near(pixelAt(*image, scaled(segmentProbe[segment], factor)),
                                 direction == segment ? selected : normal))
                    << direction << " segment " << segment;
            // Left: up (tip 18, 12.8); middle: up (tip 49.5, 7.8) and down (tip 56.5, 25); right: down (tip 88.5, 21).
            for (CGPoint inside : {CGPoint{18, 17.5}, {49.5, 12.5}, {56.5, 20}, {88.5, 16}})
                EXPECT_TRUE(near(pixelAt(*image, scaled(inside, factor)), ink, 0.05)) << inside.x;
            // In the order of the points above, each probe lies 1.3 points past an upward tip or
            // 1.5 past a downward one.
            for (CGPoint beyondTip : {CGPoint{18, 11.5}, {49.5, 6.5}, {56.5, 26.5}, {88.5, 22.5}})
                EXPECT_FALSE(near(pixelAt(*image, scaled(beyondTip, factor)), ink, 0.2)) << beyondTip.x;
        }
}

TEST(ArpDirectionStyleKit, ContactSheet) {
    std::vector<KitState> states;
    // The direction 1.5 gives the sheet a picture with nothing selected. Cutting the number's text
    // to three characters turns "1.500000" into "1.5".
    for (CGFloat d : {0.0, 1.0, 2.0, 1.5})
        states.push_back({"direction " + std::to_string(d).substr(0, 3),
                          [d](const CGRect& f) { ArpDirectionStyleKit::drawArpDirectionButton(f, fit, d); }});
    writeContactSheet("ArpDirectionStyleKit", {109, 37}, states);
}

// Icons count from 1, so 0 means none; 4 is past the last and 2.5 lies between two, and neither
// may light an icon.
TEST(FilterPickerStyleKit, ControlValueLightsItsIcon) {
    const CGColor selected{0.537, 0.898, 0.976, 1}, normal{0.333, 0.333, 0.333, 1};
    // A point on each icon's stroke: low-pass, high-pass, band-pass.
    const CGPoint onIcon[3] = {{15, 16}, {27, 75}, {7.5, 143}};
    for (CGFloat factor : {1.0, 2.0})
        for (CGFloat value : {0.0, 1.0, 2.0, 3.0, 4.0, 2.5}) {
            const auto image = render({42, 165}, factor, 1, [value](const CGRect& f) {
                FilterPickerStyleKit::drawFilterIcons(f, fit, value);
            });
            for (int icon = 1; icon <= 3; ++icon)
                EXPECT_TRUE(
                    near(pixelAt(*image, scaled(onIcon[icon - 1], factor)), value == icon ? selected : normal, 0.03))
                    << value << " icon " << icon;
            // A point in the gap between the first two icons stays fully transparent: the kit
            // paints no background of its own.
            EXPECT_TRUE(near(pixelAt(*image, scaled({20, 50}, factor)), {0, 0, 0, 0}));
        }
}

TEST(FilterPickerStyleKit, ContactSheet) {
    std::vector<KitState> states;
    for (CGFloat v : {0.0, 1.0, 2.0, 3.0})
        states.push_back({"value " + std::to_string(int(v)),
                          [v](const CGRect& f) { FilterPickerStyleKit::drawFilterIcons(f, fit, v); }});
    writeContactSheet("FilterPickerStyleKit", {42, 165}, states);
}

// The LFO picker lays its icons out relative to the frame: a 100 x 40 frame gives the group (1, 1, 98, 38).
CGPoint lfoPoint(CGFloat fx, CGFloat fy) { return {1 + fx * 98, 1 + fy * 38}; }

// The values sit close to the band edges: 0.3 is still sine and 0.31 already square, 0.85 rising
// and 0.86 falling, 1.0 falling and 1.01 nothing. A negative fraction counts as sine, while NaN
// lights nothing. The edge between square and rising is only held between 0.6 and 2/3.
TEST(LFOPickerStyleKit, FractionLightsTheIconOfItsBand) {
    const CGColor selected{0.455, 0.624, 0.725, 1}, normal{0.533, 0.533, 0.533, 1};
    // The first four values double as indices into the probe points. The last one lies outside the
    // loop over icons, so with it every icon is expected in the normal colour.
    enum { sine, square, rising, falling, none };
    const CGPoint onIcon[4] = {lfoPoint(0.0758, 0.325), lfoPoint(0.36913, 0.5), lfoPoint(0.66706, 0.55),
                               lfoPoint(0.85403, 0.55)};
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    for (auto [fraction, lit] : {std::pair{0.0, sine},
                                 {0.3, sine},
                                 {-0.5, sine},
                                 {0.31, square},
                                 {1.0 / 3, square},
                                 {0.6, square},
                                 {2.0 / 3, rising},
                                 {0.85, rising},
                                 {0.86, falling},
                                 {1.0, falling},
                                 {1.01, none},
                                 {nan, none}}) {
        // Here 2 is the pixel density, not a larger frame: drawing coordinates stay in points, and
        // pixelAt is given the same 2 to find the matching pixel.
        const auto image = RenderProbe::render({100, 40}, 2, [fraction](CGContext&) {
            LFOPickerStyleKit::drawLFOWaveformPicker(CGRect(0, 0, 100, 40), fraction);
        });
        for (int icon = sine; icon <= falling; ++icon)
            EXPECT_TRUE(near(pixelAt(*image, onIcon[icon], 2), icon == lit ? selected : normal, 0.03))
                << "fraction " << fraction << " icon " << icon;
    }
}

// The frame starts at (100, 60) and the fraction 1/3 lights the square icon, so its probe, at
// about (37.2, 20) in a frame at the origin, is expected at about (137.2, 80).
TEST(LFOPickerStyleKit, DrawsStraightIntoTheFrameWithoutTouchingTheTransform) {
    const auto image = RenderProbe::render({200, 100}, 1, [](CGContext& c) {
        LFOPickerStyleKit::drawLFOWaveformPicker(CGRect(100, 60, 100, 40), 1.0 / 3);
        // Read after the drawing call, this shows that no horizontal translation was left on the
        // context.
        EXPECT_EQ(c.ctm().tx, 0);
    });
    EXPECT_TRUE(near(pixelAt(*image, {100 + lfoPoint(0.36913, 0.5).x, 60 + lfoPoint(0.36913, 0.5).y}),
                     {0.455, 0.624, 0.725, 1}, 0.03));
    // The same point without the frame's offset must be blank; a picker that ignored the frame's
    // origin would paint here.
    EXPECT_TRUE(near(pixelAt(*image, lfoPoint(0.36913, 0.5)), {0, 0, 0, 0}));
}

TEST(LFOPickerStyleKit, ContactSheet) {
    std::vector<KitState> states;
    // Dividing by 3 gives 0, 1/3, 2/3 and 1, one fraction from each icon's band.
    for (CGFloat value : {0.0, 1.0, 2.0, 3.0})
        states.push_back({"value " + std::to_string(int(value)),
                          [value](const CGRect& f) { LFOPickerStyleKit::drawLFOWaveformPicker(f, value / 3); }});
    writeContactSheet("LFOPickerStyleKit", {150, 40}, states);
}

// This picker takes no frame, so the probes are plain points of its 100 x 80 design. Icons count
// from 1; 0 and 5 must light none.
TEST(SynthWaveKit, ControlValueLightsItsIcon) {
    const CGColor selected{0.537, 0.898, 0.976, 1}, normal{0.333, 0.333, 0.333, 1};
    // Sine top left, square top right, triangle bottom left, sawtooth bottom right.
    const CGPoint onIcon[4] = {{17, 14}, {68, 14}, {19, 66}, {71, 66}};
    for (CGFloat value : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
        const auto image =
            RenderProbe::render({100, 80}, 2, [value](CGContext&) { SynthWaveKit::drawSynthWavePicker(value); });
        for (int icon = 1; icon <= 4; ++icon)
            EXPECT_TRUE(near(pixelAt(*image, onIcon[icon - 1], 2), value == icon ? selected : normal, 0.03))
                << value << " icon " << icon;
    }
}

TEST(SynthWaveKit, ContactSheet) {
    // The picker draws at its fixed design size: each cell has ink, all of it on the 100 x 80 design, and at two
    // pixels per point it is the same picture in twice the pixels.
    ContactSheet sheet;
    for (CGFloat value : {0.0, 1.0, 2.0, 3.0, 4.0}) {
        SCOPED_TRACE(value);
        const auto draw = [value](CGContext&) { SynthWaveKit::drawSynthWavePicker(value); };
        const auto single = RenderProbe::render({100, 80}, 1, draw), twice = RenderProbe::render({100, 80}, 2, draw);
        // The extra margin gives misplaced ink somewhere to show; an image of exactly 100 x 80
        // would cut it off and hide the error.
        const auto onLargerImage = RenderProbe::render({150, 120}, 1, draw);
        const InkMass mass = inkMass(*onLargerImage, CGRect(0, 0, 100, 80));
        // The floor is 2% of the design's area, 0.02 * 8000 = 160. The next check allows at most
        // 2% of the total ink to fall outside the design.
        EXPECT_GT(mass.inside, 0.02 * 100 * 80) << "a blank cell";
        EXPECT_LT(mass.outside, 0.02 * (mass.inside + mass.outside)) << "drawn outside its design";
        EXPECT_LT(meanDifferenceHalved(*single, *twice), 0.03);
        sheet.add(0, "value " + std::to_string(int(value)), single);
        sheet.add(1, "value " + std::to_string(int(value)) + " @2x", twice);
    }
    // Written once after the loop, when both densities of all five values have been added.
    sheet.write("SynthWaveKit");
}

}  // namespace
