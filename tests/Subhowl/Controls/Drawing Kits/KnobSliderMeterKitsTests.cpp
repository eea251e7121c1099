// The flat and shaded knobs, the vertical slider, the level meter and the touch point, probed where their
// drawings put fixed colours, and laid out as contact sheets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

#include "BuildTreePaths.h"
#include "FlatKnobStyleKit.h"
#include "KitRenders.h"
#include "KnobStyleKit2.h"
#include "SliderStyleKit.h"
#include "TouchPointStyleKit.h"
#include "VUMeterStyleKit.h"

using namespace KitRenders;
using RenderProbe::near;

namespace {

// A point `radius` from `centre` along a knob turned `degrees` clockwise from straight up.
CGPoint onKnobAxis(CGPoint centre, CGFloat degrees, CGFloat radius) {
    // The y axis points down, so the cosine is subtracted to make 0 degrees point up. With radius
    // 10, 90 degrees gives (x + 10, y) and 360 gives (x, y - 10).
    const CGFloat a = degrees * std::numbers::pi / 180;
    return {centre.x + radius * std::sin(a), centre.y - radius * std::cos(a)};
}

TEST(FlatKnobStyleKit, IndicatorStandsAtTheAngleOfTheValue) {
    const CGColor indicator{0.855, 0.914, 0.918, 1};
    const CGColor body{0.169, 0.169, 0.169, 1};
    const CGPoint centre{64, 65};  // the knob sits one point below its canvas centre
    // The angle is 240 + 240 x value: 0 points to the lower left, 0.5 straight up at 360, and 1 to
    // the lower right at 480, which is 120. The angles run past 360 so that the sweep stays one
    // rising line.
    for (CGFloat factor : {1.0, 2.0})
        for (auto [value, degrees] : {std::pair{0.0, 240.0}, {0.25, 300.0}, {0.5, 360.0}, {1.0, 480.0}}) {
            const auto image = render({130, 132}, factor, 1,
                                      [value](const CGRect& f) { FlatKnobStyleKit::drawFlatKnob(f, fit, value); });
            // For value 0.25 at factor 1, 300 degrees at radius 35.2 lands near (33.5, 47.4),
            // which reads pixel (33, 47).
            const CGPoint on = scaled(onKnobAxis(centre, degrees, 35.2), factor);
            // The point across the centre must show plain body, so an indicator drawn the wrong
            // way round, or right through the knob, fails.
            const CGPoint opposite = scaled(onKnobAxis(centre, degrees + 180, 35.2), factor);
            EXPECT_TRUE(near(pixelAt(*image, on), indicator, 0.03)) << value << " x" << factor;
            EXPECT_TRUE(near(pixelAt(*image, opposite), body, 0.03)) << value << " x" << factor;
        }
}

TEST(FlatKnobStyleKit, GlowGrowsWithTheFrame) {
    // Five points above the indicator's tip at 0.5, outside the body: only the glow reaches there.
    const CGPoint aboveTip{64, 7};
    const auto small = render({130, 132}, 1, 1, [](const CGRect& f) { FlatKnobStyleKit::drawFlatKnob(f, fit, 0.5); });
    const auto large = render({130, 132}, 2, 1, [](const CGRect& f) { FlatKnobStyleKit::drawFlatKnob(f, fit, 0.5); });
    const CGColor a = pixelAt(*small, aboveTip), b = pixelAt(*large, scaled(aboveTip, 2));
    // Keeps the comparison below from passing on two empty pixels.
    EXPECT_GT(a.alpha, 0.05);
    // The same canvas point in both sizes: it is 5 pixels from the tip in the small image and 10
    // in the large one, so a glow whose blur stayed fixed in pixels would come out weaker in the
    // large image.
    EXPECT_NEAR(a.alpha, b.alpha, 0.05);
    EXPECT_TRUE(near(pixelAt(*small, {3, 3}), transparent));
}

TEST(FlatKnobStyleKit, ContactSheet) {
    std::vector<KitState> states;
    // to_string writes six decimals, so the first four characters of "0.250000" give the label
    // "0.25". The closure copies v because the drawing happens after the loop has ended.
    for (CGFloat v : {0.0, 0.25, 0.5, 0.75, 1.0})
        states.push_back({"value " + std::to_string(v).substr(0, 4),
                          [v](const CGRect& f) { FlatKnobStyleKit::drawFlatKnob(f, fit, v); }});
    writeContactSheet("FlatKnobStyleKit", {130, 132}, states);
}

TEST(KnobStyleKit2, IndicatorRimAndRing) {
    const CGColor indicator{0.855, 0.914, 0.918, 1};
    // Two points right of and below the middle of the 124 x 124 canvas, which is (62, 62).
    const CGPoint centre{64, 64};
    for (auto [value, degrees] : {std::pair{0.0, 240.0}, {0.5, 360.0}, {1.0, 480.0}}) {
        const auto image =
            render({124, 124}, 1, 1, [value](const CGRect& f) { KnobStyleKit2::drawFMKnob(f, fit, value); });
        EXPECT_TRUE(near(pixelAt(*image, onKnobAxis(centre, degrees, 27.5)), indicator, 0.03)) << value;
        // On the left side, 56 points from the centre, the ring is opaque black whatever the
        // value.
        EXPECT_TRUE(near(pixelAt(*image, {8, 64}), {0, 0, 0, 1}, 0.03)) << value;
        // The rim's gradient runs darkest at the bottom to light at the top: 97% of the way near its top, where
        // the indicator's glow does not reach unless it points up.
        const CGFloat rim = 0.18 + (0.97 - 0.51) / 0.49 * (0.498 - 0.18);
        if (value != 0.5) {
            // The expected rim is 0.18 + 0.939 x 0.318, about 0.478, with blue 0.015 higher.
            EXPECT_TRUE(near(pixelAt(*image, {64, 15}), {rim, rim, rim + 0.015, 1}, 0.04)) << value;
        }
    }
}

TEST(KnobStyleKit2, ContactSheet) {
    std::vector<KitState> states;
    for (CGFloat v : {0.0, 0.25, 0.5, 0.75, 1.0})
        states.push_back({"value " + std::to_string(v).substr(0, 4),
                          [v](const CGRect& f) { KnobStyleKit2::drawFMKnob(f, fit, v); }});
    writeContactSheet("KnobStyleKit2", {124, 124}, states);
}

TEST(SliderStyleKit, ThumbIsHeldWithinItsRange) {
    const CGFloat veiled = 0.958;  // the thumb's veil is black at 4.2 %
    const CGColor lineGlow{141.0 / 255 * veiled, 158.0 / 255 * veiled, 154.0 / 255 * veiled, 1};
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    // The first number goes in and the second is where the thumb must stand. Values below 0 stop
    // at 0 and values above 132 stop at 132. NaN must also end at 132, which pins down the clamp's
    // handling of it, as comparisons with NaN are false.
    for (auto [sliderY, position] :
         {std::pair{50.0, 50.0}, {0.0, 0.0}, {-20.0, 0.0}, {132.0, 132.0}, {500.0, 132.0}, {nan, 132.0}}) {
        const auto image = render({42, 160}, 1, 1, [sliderY](const CGRect& f) {
            SliderStyleKit::drawVerticalSlider(f, fit, sliderY, 0, 132);
        });
        // 13.5 points below the thumb's top is close to the middle of its 28-point height. A
        // position of 50 reads row 63, and 132 reads row 145.
        EXPECT_TRUE(near(pixelAt(*image, {30, position + 13.5}), lineGlow, 0.04)) << sliderY;
        // Where the thumb is not, the tick bars and the gaps between them show.
        const CGFloat away = position < 66 ? 100 : 40;
        // 66 is the middle of the range, so the probe falls in the half the thumb has left: at
        // position 50 the thumb covers 50 to 78 and row 100 is clear, at 132 it covers 132 to 160
        // and row 40 is clear.
        EXPECT_LT(pixelAt(*image, {30, away}).alpha, 0.05) << sliderY;
        const CGFloat tickY = position < 66 ? 145 : 45;
        EXPECT_TRUE(near(pixelAt(*image, {5, tickY + 1}), {0.804, 0.8, 0.792, 0.3}, 0.02)) << sliderY;
    }
}

TEST(SliderStyleKit, ThumbsBottomTenthCoversTheTrackLikeTheRestOfTheThumb) {
    // The thumb's gradient starts a tenth of its height up: below that its first colour fills it, so the thumb is
    // opaque there and the same over the track as beside it; the track and the ground never show through.
    const auto image = render({42, 160}, 1, 4, [](const CGRect& f) {
        SliderStyleKit::drawVerticalSlider(f, fit, 50, 0, 132);
    });
    // The thumb spans y 50 ... 78 (its bottom tenth from 75.2), the track runs down x 18 ... 24.
    for (CGFloat y : {75.5, 76.25, 77.0, 77.75}) {
        // The scale is 4 pixels per point, so pixelAt needs the 4 to find the pixel: y 77.75 reads
        // row 311, the last one above the thumb's lower edge at 78. Column 21 is the middle of the
        // track.
        const CGColor overTrack = pixelAt(*image, {21, y}, 4);
        // One column on either side of the track, both still on the thumb.
        for (CGFloat x : {10.0, 30.0}) {
            const CGColor beside = pixelAt(*image, {x, y}, 4);
            EXPECT_GT(beside.alpha, 0.99) << x << ", " << y;
            EXPECT_TRUE(near(overTrack, beside, 0.01)) << x << ", " << y;
        }
    }
}

TEST(SliderStyleKit, ContactSheet) {
    std::vector<KitState> states;
    // The first and last values lie outside the range, so their cells should look like those for 0
    // and 132.
    for (CGFloat y : {-20.0, 0.0, 66.0, 132.0, 200.0})
        states.push_back({"sliderY " + std::to_string(int(y)),
                          [y](const CGRect& f) { SliderStyleKit::drawVerticalSlider(f, fit, y, 0, 132); }});
    writeContactSheet("SliderStyleKit", {42, 160}, states);
}

// Meter images made here, one flat colour each, in a resource folder of their own.
class VUMeterStyleKitTest : public ::testing::Test {
protected:
    // Tops of the segments in canvas points, from the bottom one up. Segments are numbered from 1,
    // so segment k is at index k - 1, and the tests probe 4 points below its top.
    static constexpr CGFloat segmentY[9] = {96, 85, 74, 61, 50, 39, 26, 14, 2};
    // The generated images are filled with these, so the colour of a probed pixel tells which
    // image the meter drew there.
    const CGColor yellow{1, 0.9, 0.1, 1}, orange{1, 0.5, 0, 1}, red{0.9, 0.1, 0.1, 1}, off{0.08, 0.08, 0.08, 1};

    // Call this before drawing, as it decides which images the meter finds. With withImages false
    // the folder stays empty, so the lookup finds none.
    void useImages(const std::string& folderName, CGSize size, bool withImages = true) {
        // One folder per test process: CTest runs the tests of this fixture side by side.
        const auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / (folderName + "-" + std::to_string(::getpid()));
        // Clears whatever an earlier process with the same id may have left, so the folder holds
        // just the images written below.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (withImages)
            for (auto [name, colour] : {std::pair{"yellow_on.png", yellow},
                                        {"orange_on.png", orange},
                                        {"red_on.png", red},
                                        {"black_off.png", off}}) {
                const auto image = RenderProbe::render(size, 1, [&](CGContext& c) {
                    c.setFillColor(colour);
                    c.fill(CGRect(0, 0, size.width, size.height));
                });
                RenderProbe::writePNG(*image, (folder / name).string());
            }
        UIImage::setResourceFolder(folder.string());
        folders_.push_back(folder);
    }
    // The resource folder is a setting shared by the whole process, so it is saved before a test
    // changes it.
    void SetUp() override { previousFolder_ = UIImage::resourceFolder(); }
    void TearDown() override {
        // Restored before the folders go, so the setting does not point at a deleted folder and
        // later tests find their images where they expect them.
        UIImage::setResourceFolder(previousFolder_);
        for (const auto& folder : folders_) std::filesystem::remove_all(folder);
    }

    // Takes the 1-based segment number: 1 to 3 are yellow, 4 to 6 orange, 7 to 9 red.
    CGColor litColour(int segment) const { return segment <= 3 ? yellow : segment <= 6 ? orange : red; }

private:
    std::string previousFolder_;
    std::vector<std::filesystem::path> folders_;
};

TEST_F(VUMeterStyleKitTest, LightsTheSegmentsBelowTheLevel) {
    // The levels below fit one rule: segment k lights when the level is above k / 10, not equal to
    // it. So 0.5 lights four segments and 0.51 five, 0.1 lights none, and 0.95 lights all nine.
    useImages("drawing-kits-meter-images", {25, 9});
    for (auto [level, lit] :
         {std::pair{-1.0, 0}, {0.0, 0}, {0.1, 0}, {0.35, 3}, {0.5, 4}, {0.51, 5}, {0.9, 8}, {0.95, 9}}) {
        for (CGFloat factor : {1.0, 2.0}) {
            const auto image =
                render({30, 110}, factor, 1, [level](const CGRect& f) { VUMeterStyleKit::drawVUMeter(f, fit, level); });
            for (int k = 1; k <= 9; ++k) {
                const CGColor want = k <= lit ? litColour(k) : off;
                EXPECT_TRUE(near(pixelAt(*image, scaled({14, segmentY[k - 1] + 4}, factor)), want))
                    << "level " << level << " segment " << k << " x" << factor;
            }
            // Between segments 3 and 4 nothing is drawn.
            EXPECT_TRUE(near(pixelAt(*image, scaled({14, 71.5}, factor)), transparent)) << level;
        }
    }
}

TEST_F(VUMeterStyleKitTest, WideFrameCentresTheMeter) {
    useImages("drawing-kits-meter-images", {25, 9});
    // Calls RenderProbe directly because render() always makes a frame in the canvas's
    // proportions. The 30-point canvas in a 60-point frame leaves (60 - 30) / 2 = 15 points on
    // either side, the 15 added to the probes.
    const auto image = RenderProbe::render(
        {60, 110}, 1, [](CGContext&) { VUMeterStyleKit::drawVUMeter(CGRect(0, 0, 60, 110), fit, 1); });
    EXPECT_TRUE(near(pixelAt(*image, {15 + 3, 100}), yellow));
    EXPECT_TRUE(near(pixelAt(*image, {15 + 26, 6}), red));
    // Columns 1 and 28 of the canvas lie just outside the segments, while 3 and 26 above lie
    // inside, which pins the horizontal position down to a few points.
    EXPECT_TRUE(near(pixelAt(*image, {15.0 + 28, 50}), transparent));
    EXPECT_TRUE(near(pixelAt(*image, {15.0 + 1, 50}), transparent));
}

TEST_F(VUMeterStyleKitTest, OnlyTheBottomSegmentDrawsASmallImageOnce) {
    useImages("drawing-kits-meter-small-images", {10, 5});
    const auto image = render({30, 110}, 1, 1, [](const CGRect& f) { VUMeterStyleKit::drawVUMeter(f, fit, 1); });
    // All four probes use level 1, where every segment is lit. In the bottom segment, from y 96,
    // the 10 x 5 image shows at (4, 98) but not at (20, 103), which is beyond its size. Segments 2
    // and 9 are probed at the same offset, 20 across and 7 down, and are filled there.
    EXPECT_TRUE(near(pixelAt(*image, {4, 98}), yellow));
    EXPECT_TRUE(near(pixelAt(*image, {20, 103}), transparent));
    EXPECT_TRUE(near(pixelAt(*image, {20, 92}), yellow));
    EXPECT_TRUE(near(pixelAt(*image, {20, 9}), red));
}

TEST_F(VUMeterStyleKitTest, MissingImagesStillShowTheLevel) {
    useImages("drawing-kits-meter-no-images", {25, 9}, false);
    const auto image = render({30, 110}, 1, 1, [](const CGRect& f) { VUMeterStyleKit::drawVUMeter(f, fit, 0.75); });
    const CGColor unlit = pixelAt(*image, {14, 18});
    for (int k = 1; k <= 9; ++k) {
        const CGColor p = pixelAt(*image, {14, segmentY[k - 1] + 4});
        EXPECT_NEAR(p.alpha, 1, 0.01) << k;
        // Compares booleans: segments 8 and 9 must match the unlit reference, and 1 to 7 must
        // differ from it.
        EXPECT_EQ(near(p, unlit), k > 7) << k;
    }
}

TEST_F(VUMeterStyleKitTest, ContactSheet) {
    // The images must be in place first, since the meter is drawn inside writeContactSheet.
    useImages("drawing-kits-meter-images", {25, 9});
    std::vector<KitState> states;
    for (CGFloat level : {0.0, 0.1, 0.35, 0.5, 0.51, 0.75, 0.95})
        states.push_back({"level " + std::to_string(level).substr(0, 4),
                          [level](const CGRect& f) { VUMeterStyleKit::drawVUMeter(f, fit, level); }});
    writeContactSheet("VUMeterStyleKit", {30, 110}, states);
}

TEST(TouchPointStyleKit, MarkerSitsAboveTheCentreOfASquareFrame) {
    const CGColor mark{0.235, 0.239, 0.259, 1};
    for (CGFloat side : {57.0, 114.0}) {
        const CGFloat s = side / 57;  // the canvas height limits the fit
        // The fitted 40-point width is centred in the square: side 57 gives s = 1 and x0 = 8.5,
        // side 114 gives s = 2 and x0 = 17. Probes are canvas points times s, with x0 added
        // across.
        const CGFloat x0 = (side - 40 * s) / 2;
        const auto image = RenderProbe::render(
            {side, side}, 1, [side](CGContext&) { TouchPointStyleKit::drawTouchPoint(CGRect(0, 0, side, side), fit); });
        EXPECT_TRUE(near(pixelAt(*image, {x0 + 19 * s, 22 * s}), mark, 0.03)) << side;
        const CGColor ring = pixelAt(*image, {x0 + 2 * s, 22 * s});
        // The ring is translucent, so its colour is compared with alpha set to 1 and its strength
        // is checked separately.
        EXPECT_TRUE(near(ring.copyWithAlpha(1), mark, 0.03)) << side;
        EXPECT_GT(ring.alpha, 0.45) << side;
        const CGColor halo = pixelAt(*image, {x0 + 19 * s, 5 * s});
        // The halo must be visible yet clearly fainter than the solid mark.
        EXPECT_GT(halo.alpha, 0.03) << side;
        EXPECT_LT(halo.alpha, 0.6) << side;
        // The lower part of the canvas is empty, so the marker sits above the middle of the frame.
        EXPECT_LT(pixelAt(*image, {side / 2, 48 * s}).alpha, 0.03) << side;
    }
}

TEST(TouchPointStyleKit, ContactSheet) {
    writeContactSheet("TouchPointStyleKit", {40, 57},
                      {{"touch point", [](const CGRect& f) { TouchPointStyleKit::drawTouchPoint(f, fit); }},
                       {"square frame", [](const CGRect& f) {
                            // Builds the square from f's own origin, because the frame check
                            // passes one set in from the image's edges. At 40 x 40 the height
                            // limits the fit to 40 / 57, about 0.7, and the square stays inside f,
                            // so nothing counts as spilled.
                            TouchPointStyleKit::drawTouchPoint(CGRect(f.minX(), f.minY(), f.width(), f.width()), fit);
                        }}});
}

}  // namespace
