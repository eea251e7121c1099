/*
 * Puts a page of controls into a mixed state, some held and some at rest, and renders it once for
 * the basic and once for the midnight theme. The first render comes before the touches because it
 * brings the keypad's keys into being; the second is written to disk and probed. Probe points are
 * given in a control's own coordinates and converted to the window's, so they move along with the
 * page's layout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BuildTreePaths.h"
#include "LiveViewPage.h"
#include "RenderProbe.h"
#include "SonorixUIFixture.h"

using namespace SonorixUI;

using SXLiveViewPageTests = SonorixUIFixture;

// One page per theme as a PNG under the build tree's tests/framework-ui/, for a look by eye: buttons held,
// sliders dragged with their bubbles, keys on, ten digits dialled and a key held. The colours that matter
// are probed.
TEST_F(SXLiveViewPageTests, EveryControlOnOnePagePerTheme) {
    const std::filesystem::path folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "framework-ui";
    std::filesystem::create_directories(folder);
    for (SXTheme theme : {SXTheme::basic, SXTheme::midnight}) {
        // The stylist carries its state from one round to the next, so it is reset first. The
        // theme must be set before the page is built, since labels take their font colour when
        // they are made.
        resetStylist();
        SXStylist::sharedInstance().setTheme(theme);
        LiveViewPage page;
        auto& window = *page.window;
        RenderProbe::render(window);  // the keypad's keys exist from its first draw on

        // These four touches stay down through the render, while button 0 is left alone so that
        // its normal colour can be probed next to button 1's highlighted one.
        window.beginTouches({LiveViewPage::centre(*page.buttons[1]), LiveViewPage::centre(*page.buttons[3]),
                             LiveViewPage::at(*page.sliders[1], {140, 35}),
                             LiveViewPage::at(*page.sliders[3], {70, 35})});
        page.keyboard->programmaticNoteOn(76);
        page.keyboard->programmaticNoteOn(78);
        window.touchDown(LiveViewPage::at(*page.keyboard, {130, 70}));  // 79, held
        const std::pair<const char*, CGPoint> keys[] = {{"5", {220, 343}}, {"0", {220, 535}}, {"1", {111, 247}},
                                                        {"2", {220, 246}}, {"3", {329, 246}}, {"4", {111, 343}},
                                                        {"6", {329, 343}}, {"7", {111, 438}}, {"9", {329, 438}}};
        for (const auto& [key, p] : keys) window.tap(LiveViewPage::at(*page.telephone, p));
        // Eleven presses are made in all, counting the held 8, and the list keeps ten: the first 5
        // drops out and this second 5 stands just before the 8.
        window.tap(LiveViewPage::at(*page.telephone, {220, 343}));
        window.touchDown(LiveViewPage::at(*page.telephone, {220, 438}));  // "8", held
        ASSERT_EQ(page.telephone->currentKey(), "8");
        EXPECT_EQ(page.telephone->last10Presses(),
                  (std::vector<std::string>{"0", "1", "2", "3", "4", "6", "7", "9", "5", "8"}));

        advance(0);  // the value labels' queued refreshes
        const auto image = RenderProbe::render(window);
        const std::string name = theme == SXTheme::basic ? "live-view-basic.png" : "live-view-midnight.png";
        RenderProbe::writePNG(*image, (folder / name).string());
        EXPECT_GT(std::filesystem::file_size(folder / name), 0u);

        auto pixel = [&](CGPoint p) { return RenderProbe::pixel(*image, int(p.x), int(p.y)); };
        EXPECT_TRUE(RenderProbe::near(pixel({2, 2}), SXStylist::sharedInstance().bgColor().cgColor()));
        auto nearBottom = [](const UIView& v) { return LiveViewPage::at(v, {v.bounds().midX(), v.bounds().maxY() - 8}); };
        EXPECT_TRUE(RenderProbe::near(pixel(nearBottom(*page.buttons[0])), page.buttons[0]->color().cgColor()));
        EXPECT_TRUE(RenderProbe::near(pixel(nearBottom(*page.buttons[1])),
                                      page.buttons[1]->highlightedColor().cgColor()));
        EXPECT_TRUE(page.sliders[1]->isDragging());
        // Red marks a key that is on, whether by program, as at x 67, or by the held touch at x
        // 130.
        EXPECT_TRUE(RenderProbe::near(pixel(LiveViewPage::at(*page.keyboard, {67, 70})), {1, 0, 0, 1}));
        EXPECT_TRUE(RenderProbe::near(pixel(LiveViewPage::at(*page.keyboard, {130, 70})), {1, 0, 0, 1}));
    }
}
