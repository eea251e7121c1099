#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <tuple>

#include "CGContext.h"
#include "RenderProbe.h"
#include "UIBezierPath.h"
#include "UIColor.h"
#include "UIGraphics.h"

using RenderProbe::near;
using RenderProbe::pixel;
using RenderProbe::render;

namespace {
const CGColor red{1, 0, 0, 1}, blue{0, 0, 1, 1}, black{0, 0, 0, 1}, grey{0.5, 0.5, 0.5, 1}, clear{0, 0, 0, 0};

// Two gradients along the axis from x 20 to x 80, each clipped to its own band: y 0 ... 20, then y 20 ... 40.
std::shared_ptr<UIImage> gradientBands(const CGGradient& upper, CGGradientDrawingOptions upperOptions,
                                       const CGGradient& lower, CGGradientDrawingOptions lowerOptions) {
    return render({100, 40}, 1, [&](CGContext& c) {
        for (auto [g, options, top] : {std::tuple{&upper, upperOptions, 0.0}, {&lower, lowerOptions, 20.0}}) {
            c.saveGState();
            c.clip(CGRect(0, top, 100, 20));
            c.drawLinearGradient(*g, {20, 0}, {80, 0}, options);
            c.restoreGState();
        }
    });
}
}

TEST(CGContext, NoCurrentContextOutsideDrawingAndDrawingThenDoesNothing) {
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIColor::red().setFill();                        // no context: ignored
    UIBezierPath::rect(CGRect(0, 0, 10, 10)).fill();  // no context: ignored
    auto image = render({10, 10}, 1, [](CGContext& c) { EXPECT_EQ(UIGraphicsGetCurrentContext(), &c); });
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    EXPECT_TRUE(near(pixel(*image, 5, 5), clear));
}

TEST(CGContext, FillsAndStrokesLandWhereTheTransformPutsThem) {
    // Scale 2: every point is two pixels.
    auto image = render({100, 100}, 2, [](CGContext& c) {
        c.saveGState();
        c.translateBy(10, 10);
        c.setFillColor(red);
        c.fill(CGRect(0, 0, 20, 20));  // points 10...30
        c.restoreGState();

        c.saveGState();
        c.translateBy(50, 50);
        c.rotate(std::numbers::pi / 2);  // the bar along +x turns to point down
        c.setFillColor(blue);
        c.fill(CGRect(0, -2, 30, 4));
        c.restoreGState();

        c.saveGState();
        c.translateBy(0, 80);
        c.scaleBy(3, 1);
        c.setFillColor(black);
        c.fill(CGRect(0, 0, 10, 10));  // points 0...30 wide, 80...90 high
        c.restoreGState();

        c.setStrokeColor(grey);
        c.setLineWidth(4);
        c.stroke(CGRect(60, 10, 30, 30));
    });
    EXPECT_TRUE(near(pixel(*image, 2 * 20, 2 * 20), red));
    EXPECT_TRUE(near(pixel(*image, 2 * 31, 2 * 20), clear));
    EXPECT_TRUE(near(pixel(*image, 2 * 50, 2 * 70), blue));
    EXPECT_TRUE(near(pixel(*image, 2 * 70, 2 * 50), clear));
    EXPECT_TRUE(near(pixel(*image, 2 * 28, 2 * 85), black));
    EXPECT_TRUE(near(pixel(*image, 2 * 32, 2 * 85), clear));
    EXPECT_TRUE(near(pixel(*image, 2 * 60, 2 * 25), grey));   // on the outline
    EXPECT_TRUE(near(pixel(*image, 2 * 75, 2 * 25), clear));  // inside, not filled
}

TEST(CGContext, ClipsToRectanglesAndPathsUntilRestored) {
    auto image = render({100, 100}, 1, [](CGContext& c) {
        c.saveGState();
        c.clip(CGRect(0, 0, 50, 100));
        UIBezierPath::ovalIn(CGRect(0, 0, 100, 100)).addClip();
        c.setFillColor(red);
        c.fill(CGRect(0, 0, 100, 100));
        c.restoreGState();
        c.setFillColor(blue);
        c.fill(CGRect(90, 90, 10, 10));  // the clip is gone after the restore
    });
    EXPECT_TRUE(near(pixel(*image, 25, 50), red));
    EXPECT_TRUE(near(pixel(*image, 75, 50), clear));  // outside the rectangle
    EXPECT_TRUE(near(pixel(*image, 3, 3), clear));    // outside the oval
    EXPECT_TRUE(near(pixel(*image, 95, 95), blue));
}

TEST(CGContext, LinearGradientShowsItsStopsAndNothingBeyondItsEnds) {
    const CGGradient g({red, blue}, {0, 1});
    const CGGradient hard({red, red, blue, blue}, {0, 0.5, 0.5, 1});  // two stops share 0.5: a hard edge
    auto image = gradientBands(g, CGGradientDrawingOptions::none, hard,
                               CGGradientDrawingOptions::drawsBeforeStartLocation |
                                   CGGradientDrawingOptions::drawsAfterEndLocation);
    EXPECT_TRUE(near(pixel(*image, 20, 10), red, 0.03));
    EXPECT_TRUE(near(pixel(*image, 50, 10), {0.5, 0, 0.5, 1}, 0.03));
    EXPECT_TRUE(near(pixel(*image, 79, 10), blue, 0.03));
    EXPECT_TRUE(near(pixel(*image, 10, 10), clear));
    EXPECT_TRUE(near(pixel(*image, 90, 10), clear));

    EXPECT_TRUE(near(pixel(*image, 46, 30), red));
    EXPECT_TRUE(near(pixel(*image, 54, 30), blue));
    EXPECT_TRUE(near(pixel(*image, 5, 30), red));   // extended before the start
    EXPECT_TRUE(near(pixel(*image, 95, 30), blue));  // and after the end
}

TEST(CGContext, StopsInsideTheAxisHoldTheEndColoursOutToItsEnds) {
    // Stops at 0.25 and 0.75 of an axis from x 20 to 80: red up to x 35, blue from x 65, nothing beyond 20 and 80
    // unless the options extend it.
    const CGGradient inset({red, blue}, {0.25, 0.75});
    auto image = gradientBands(inset, CGGradientDrawingOptions::none, inset,
                               CGGradientDrawingOptions::drawsAfterEndLocation);
    struct Probe {
        int x, y;
        CGColor expected;
    };
    for (const Probe& p : {Probe{21, 10, red}, Probe{30, 10, red}, Probe{70, 10, blue}, Probe{78, 10, blue},
                           Probe{10, 10, clear}, Probe{90, 10, clear}, Probe{21, 30, red}, Probe{95, 30, blue},
                           Probe{10, 30, clear}})
        EXPECT_TRUE(near(pixel(*image, p.x, p.y), p.expected, 0.03)) << p.x << ", " << p.y;
}

TEST(CGContext, OuterShadowIsOffsetAndSoftInBaseSpaceWhateverTheTransform) {
    // Scale 2 and a user scale of 2: the shadow's 10-point offset stays 10 points (20 pixels).
    auto image = render({100, 120}, 2, [](CGContext& c) {
        c.saveGState();
        c.scaleBy(2, 2);
        c.setShadow({10, 0}, 0, black);
        c.setFillColor(red);
        c.fill(CGRect(5, 5, 10, 10));  // points 10...30
        c.restoreGState();

        c.setShadow({0, 20}, 8, black);
        c.setFillColor(red);
        c.fill(CGRect(40, 40, 40, 20));  // shadow body at y 60...80, soft edges of about 2 sigma = 8 points
    });
    EXPECT_TRUE(near(pixel(*image, 2 * 35, 2 * 20), black));  // element ends at 30, shadow to 40
    EXPECT_TRUE(near(pixel(*image, 2 * 45, 2 * 20), clear));  // not 20 points, as a scaled offset would be
    EXPECT_TRUE(near(pixel(*image, 2 * 20, 2 * 20), red));    // the element covers its own shadow

    EXPECT_TRUE(near(pixel(*image, 2 * 60, 2 * 70), black, 0.05));  // deep inside the blurred shadow
    const double atEdge = pixel(*image, 2 * 60, 2 * 80).alpha;       // its lower edge: about half
    EXPECT_GT(atEdge, 0.3);
    EXPECT_LT(atEdge, 0.7);
    const double outside = pixel(*image, 2 * 60, 2 * 86).alpha;  // a few points out: fading
    EXPECT_GT(outside, 0.0);
    EXPECT_LT(outside, atEdge);
    EXPECT_TRUE(near(pixel(*image, 2 * 60, 2 * 100), clear));
}

TEST(CGContext, GlobalAlphaAndGroupShadowOfATransparencyLayer) {
    auto image = render({100, 50}, 1, [](CGContext& c) {
        c.saveGState();
        c.setAlpha(0.5);
        c.setFillColor(red);
        c.fill(CGRect(0, 0, 20, 20));
        c.fill(CGRect(10, 0, 20, 20));  // two fills: the overlap is denser
        c.restoreGState();

        c.saveGState();
        c.setShadow({0, 10}, 0, black);
        c.setAlpha(0.5);
        c.beginTransparencyLayer();  // the group is one picture: no inner overlap, one shadow
        c.setFillColor(red);
        c.fill(CGRect(50, 0, 20, 20));
        c.fill(CGRect(60, 0, 20, 20));
        c.endTransparencyLayer();
        c.restoreGState();
    });
    EXPECT_NEAR(pixel(*image, 5, 5).alpha, 0.5, 0.02);
    EXPECT_NEAR(pixel(*image, 15, 5).alpha, 0.75, 0.02);
    EXPECT_NEAR(pixel(*image, 65, 5).alpha, 0.5, 0.02);
    EXPECT_TRUE(near(pixel(*image, 65, 25), {0, 0, 0, 0.5}));  // the group's shadow under the group's alpha
}

TEST(CGContext, InnerShadowWithTransparencyLayersAndSourceOut) {
    // An element filled grey, then its inner shadow: save, clip to its box, alpha of the shadow colour, a layer,
    // the opaque shadow, source-out, an inner layer holding the element, end both layers.
    const CGRect box(20, 20, 60, 60);
    auto innerShadowScene = [&](CGFloat blur) {
        return render({100, 100}, 1, [&](CGContext& c) {
            c.setFillColor(grey);
            c.fill(box);
            const CGColor shadow{0, 0, 0, 0.8};
            c.saveGState();
            c.clip(box);
            c.setShadow({0, 0}, 0, std::nullopt);
            c.setAlpha(shadow.alpha);
            c.beginTransparencyLayer();
            c.setShadow({0, 10}, blur, shadow.copyWithAlpha(1));
            c.setBlendMode(CGBlendMode::sourceOut);
            c.beginTransparencyLayer();
            c.setFillColor(shadow.copyWithAlpha(1));
            c.fill(box);
            c.endTransparencyLayer();
            c.endTransparencyLayer();
            c.restoreGState();
        });
    };
    auto sharp = innerShadowScene(0);
    const CGColor shaded{0.1, 0.1, 0.1, 1};  // grey under black at 0.8
    EXPECT_TRUE(near(pixel(*sharp, 50, 25), shaded));  // the band the offset shadow leaves at the top
    EXPECT_TRUE(near(pixel(*sharp, 50, 50), grey));    // the rest of the element is untouched
    EXPECT_TRUE(near(pixel(*sharp, 50, 78), grey));
    EXPECT_TRUE(near(pixel(*sharp, 50, 85), clear));   // nothing leaks outside the element
    EXPECT_TRUE(near(pixel(*sharp, 10, 50), clear));

    auto soft = innerShadowScene(6);
    const double top = pixel(*soft, 50, 21).red, middleOfBand = pixel(*soft, 50, 30).red, below = pixel(*soft, 50, 45).red;
    EXPECT_LT(top, middleOfBand);  // darkest at the edge, fading inward
    EXPECT_LT(middleOfBand, below);
    EXPECT_NEAR(below, 0.5, 0.02);
}

TEST(CGContext, ClearAndImagesDrawnOnceOrTiledUpright) {
    // A 4 x 4 picture: top two rows red, bottom two blue (so an upside-down draw shows).
    auto tile = render({4, 4}, 1, [](CGContext& c) {
        c.setFillColor(red);
        c.fill(CGRect(0, 0, 4, 2));
        c.setFillColor(blue);
        c.fill(CGRect(0, 2, 4, 2));
    });
    auto image = render({40, 40}, 1, [&](CGContext& c) {
        c.draw(*tile->cgImage(), CGRect(2, 2, 4, 4));
        c.saveGState();
        c.clip(CGRect(10, 10, 12, 12));
        c.draw(*tile->cgImage(), CGRect(10, 10, 4, 4), true);
        c.restoreGState();
        c.setFillColor(black);
        c.fill(CGRect(30, 30, 10, 10));
        c.clear(CGRect(32, 32, 4, 4));
    });
    EXPECT_TRUE(near(pixel(*image, 3, 2), red));
    EXPECT_TRUE(near(pixel(*image, 3, 5), blue));
    EXPECT_TRUE(near(pixel(*image, 7, 3), clear));   // drawn once
    EXPECT_TRUE(near(pixel(*image, 19, 11), red));   // tiled: every four points across and down
    EXPECT_TRUE(near(pixel(*image, 19, 13), blue));
    EXPECT_TRUE(near(pixel(*image, 11, 20), blue));
    EXPECT_TRUE(near(pixel(*image, 23, 12), clear));  // but only inside the clip
    EXPECT_TRUE(near(pixel(*image, 33, 33), clear));
    EXPECT_TRUE(near(pixel(*image, 31, 31), black));
}
