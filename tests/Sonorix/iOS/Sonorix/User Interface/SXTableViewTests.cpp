/*
 * Draws the table view off-screen and judges it by its pixels: where the curve runs, which
 * background colour a redraw takes and what is left when there is nothing to plot. Each test
 * builds a view of 400 by 100 points, renders it at two pixels a point and samples single pixels
 * or small neighbourhoods. A render is also a redraw and so moves the palette on. The last test
 * covers views asked for through a decoder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ColorBytes.h"
#include "OSLog.h"
#include "RenderProbe.h"
#include "SXTableView.h"
#include "SXTelephoneView.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

namespace {


// Renders at two pixels a point, so that lines of one point cover whole pixels.
std::shared_ptr<UIImage> render(UIView& view) { return RenderProbe::render(view, 2); }

// The darkest pixel around a point (in points) of such a render.
double darkest(const UIImage& image, CGPoint p) {
    // A pixel's brightness is its largest channel, so only near-black counts as dark: the
    // palette's (238, 66, 102) still gives 0.93. The least of nine pixels is taken, so a line may
    // lie a pixel off the point asked for.
    double least = 1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const CGColor c = RenderProbe::pixel(image, int(2 * p.x) + dx, int(2 * p.y) + dy);
            least = std::min(least, std::max({c.red, c.green, c.blue}));
        }
    return least;
}

std::shared_ptr<SXTableView> tableView(std::vector<float> samples) {
    return std::make_shared<SXTableView>(SXTable::make(std::move(samples), 0), CGRect(0, 0, 400, 100));
}

}  // namespace

using SXTableViewTests = SonorixUIFixture;

TEST_F(SXTableViewTests, TheCurveRunsThroughTheScaledSamples) {
    struct Case {
        std::vector<float> samples;
        double absmax;
        std::vector<CGPoint> onCurve, offCurve;
    };
    // Four samples lie 100 points apart and the curve is back at the centre at x 400. Height is 50
    // - 45 * sample / absmax: a sample of 1 with peak 1 gives 5, and -0.25 with peak 0.5 gives
    // 72.5. The points at x 50 and 350 are halfway along a slope.
    const Case cases[] = {
        {{0, 1, 0, -1}, 1, {{100, 5}, {50, 27.5}, {300, 95}, {350, 72.5}}, {{100, 30}, {300, 70}}},
        // Scaled by the peak 0.5: its sample reaches 5 % below the top edge.
        {{0, 0.5, -0.25, 0}, 0.5, {{100, 5}, {200, 72.5}}, {{100, 40}, {200, 90}}},
    };
    for (const Case& c : cases) {
        auto view = tableView(c.samples);
        EXPECT_EQ(view->absmax(), c.absmax);
        const auto image = render(*view);
        for (CGPoint p : c.onCurve) EXPECT_LT(darkest(*image, p), 0.1) << p.x << "," << p.y;
        for (CGPoint p : c.offCurve) EXPECT_GT(darkest(*image, p), 0.2) << p.x << "," << p.y;
    }
}

TEST_F(SXTableViewTests, EveryRedrawTakesTheNextPaletteColour) {
    auto view = tableView({0, 1, 0, -1});
    // Pixel (40, 40) is the point (20, 20), inside the frame and clear of the curve, which passes
    // x 20 at height 41. What it shows is the background.
    const CGColor first = RenderProbe::pixel(*render(*view), 40, 40);
    const CGColor second = RenderProbe::pixel(*render(*view), 40, 40);
    EXPECT_TRUE(RenderProbe::near(first, bytes(238, 66, 102)));
    EXPECT_TRUE(RenderProbe::near(second, bytes(244, 96, 54)));
    // The black frame, 4 points inside the bounds.
    EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*render(*view), 7, 40), {0, 0, 0, 1}));
}

TEST_F(SXTableViewTests, WithoutSamplesOrPeakOnlyBackgroundAndCentreLine) {
    for (const auto& samples : {std::vector<float>{}, std::vector<float>{0, 0, 0}}) {
        auto view = tableView(samples);
        // No samples give a peak of 1, but samples that are all zero give 0, by which nothing can
        // be scaled.
        EXPECT_EQ(view->absmax(), samples.empty() ? 1 : 0);
        const auto image = render(*view);
        EXPECT_LT(darkest(*image, {200, 50}), 0.1);  // the centre line
        EXPECT_GT(darkest(*image, {200, 25}), 0.2);
        EXPECT_GT(darkest(*image, {200, 75}), 0.2);
    }
}

TEST(SonorixUIStoryboards, ViewsThatCannotComeFromAStoryboardGiveNone) {
    // The capture has to exist before the two calls, as it is their log entries that are counted:
    // one for each refused view.
    OSLogCapture capture;
    EXPECT_EQ(SXTableView::make(NSCoder(CGRect(0, 0, 400, 100))), nullptr);
    EXPECT_EQ(SXTelephoneView::make(NSCoder(CGRect(0, 0, 440, 782))), nullptr);
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries)
        EXPECT_NE(e.text.find("init(coder:) has not been implemented"), std::string::npos) << e.text;
}
