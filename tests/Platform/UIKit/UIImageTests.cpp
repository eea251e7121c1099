/*
 * Tests loading images by name, drawing them and placing them in an image view. The fixture writes
 * its files first and then points UIImage at their folder, a static setting that the lookups
 * depend on. The drawing tests render into a bitmap and probe single pixels on both sides of the
 * red and blue halves, so a flipped or misplaced image shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "BuildTreePaths.h"
#include "PlainColors.h"
#include "RenderProbe.h"
#include "UIImage.h"
#include "UIImageView.h"

using RenderProbe::near;
using RenderProbe::pixel;

namespace {
// A resource folder holding "stripes.png" (4 x 4: red over blue) and a file that is no PNG.
class NamedImages : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of this process's own: tests running side by side would rewrite a shared file while another
        // reads it.
        folder_ = std::filesystem::path(SX_TEST_BINARY_DIR) / ("ui-image-resources-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        auto stripes = RenderProbe::render({4, 4}, 1, [](CGContext& c) {
            c.setFillColor(red);
            c.fill(CGRect(0, 0, 4, 2));
            c.setFillColor(blue);
            c.fill(CGRect(0, 2, 4, 2));
        });
        RenderProbe::writePNG(*stripes, (folder_ / "stripes.png").string());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test looks the file up.
        std::ofstream(folder_ / "broken.png") << "not a png";
        UIImage::setResourceFolder(folder_.string());
    }
    void TearDown() override {
        // The folder setting is static and would outlive this fixture, so it is changed before the
        // files go.
        UIImage::setResourceFolder("");
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
};
}  // namespace

TEST_F(NamedImages, FoundWithOrWithoutExtensionCachedAndNoneWhenMissing) {
    auto image = UIImage::named("stripes");
    ASSERT_TRUE(image);
    EXPECT_EQ(UIImage::named("stripes.png").get() != nullptr, true);
    EXPECT_EQ(UIImage::named("stripes").get(), image.get());  // decoded once
    EXPECT_EQ(image->size(), (CGSize{4, 4}));
    EXPECT_FALSE(UIImage::named("missing"));
    EXPECT_FALSE(UIImage::named("broken"));
    EXPECT_FALSE(UIImage::named(""));
    UIImage::setResourceFolder("");
    EXPECT_FALSE(UIImage::named("stripes"));
}

TEST_F(NamedImages, DrawnUprightOnceScaledOrAsATiledPattern) {
    auto image = UIImage::named("stripes");
    ASSERT_TRUE(image);
    // The scale is 2, so a probe at point (x, y) reads pixel (2x, 2y).
    auto out = RenderProbe::render({40, 40}, 2, [&](CGContext&) {
        image->draw(CGPoint{2, 2});
        image->draw(CGRect(10, 2, 8, 8));  // scaled up twice
        image->drawAsPattern(CGRect(2, 20, 12, 12));
    });
    // Point (3, 2) is the image's first row, as it was drawn at (2, 2); point (3, 5) below is its
    // last.
    EXPECT_TRUE(near(pixel(*out, 2 * 3, 2 * 2), red));
    EXPECT_TRUE(near(pixel(*out, 2 * 3, 2 * 5), blue));
    // The unscaled image is 4 wide and ends at x = 6, so 7 is outside it.
    EXPECT_TRUE(near(pixel(*out, 2 * 7, 2 * 3), clear));
    // Away from colour edges, which the smooth interpolation of an enlarged image blends.
    EXPECT_TRUE(near(pixel(*out, 28, 7), red));    // top half of the scaled draw: 2...6
    EXPECT_TRUE(near(pixel(*out, 28, 17), blue));  // bottom half: 6...10
    // Tiles are 4 high and start at 20, 24 and 28: point 29 falls in the red upper half of the
    // third, 31 in its blue lower half.
    EXPECT_TRUE(near(pixel(*out, 2 * 12, 2 * 29), red));   // third tile down starts at 28
    EXPECT_TRUE(near(pixel(*out, 2 * 12, 2 * 31), blue));
    // The rectangle ends at x = 2 + 12 = 14.
    EXPECT_TRUE(near(pixel(*out, 2 * 15, 2 * 28), clear));  // the pattern stays in its rectangle
}

TEST(UIImageView, ContentModesPlaceTheImage) {
    const CGRect b(0, 0, 100, 50);
    const CGSize s{20, 10};
    struct Case {
        UIViewContentMode mode;
        CGRect expected;
    };
    const Case cases[] = {
        {UIViewContentMode::scaleToFill, b},
        {UIViewContentMode::scaleAspectFit, {0, 0, 100, 50}},
        {UIViewContentMode::center, {40, 20, 20, 10}},
        {UIViewContentMode::topLeft, {0, 0, 20, 10}},
        {UIViewContentMode::bottomRight, {80, 40, 20, 10}},
    };
    // The image and the bounds are both 2:1, so aspect fit gives the same rectangle as scale to
    // fill; the square image below tells them apart.
    for (const Case& c : cases) EXPECT_EQ(UIImageView::imageRect(s, b, c.mode), c.expected);
    // Fit takes the smaller factor, min(100 / 10, 50 / 10) = 5, and centres the 50 wide result:
    // (100 - 50) / 2 = 25.
    EXPECT_EQ(UIImageView::imageRect({10, 10}, b, UIViewContentMode::scaleAspectFit), CGRect(25, 0, 50, 50));
    // Fill takes the larger factor, 10, so the height overflows evenly: (50 - 100) / 2 = -25.
    EXPECT_EQ(UIImageView::imageRect({10, 10}, b, UIViewContentMode::scaleAspectFill), CGRect(0, -25, 100, 100));
}

TEST_F(NamedImages, ImageViewShowsItsImageAndIsSizedByIt) {
    auto view = std::make_shared<UIImageView>(UIImage::named("stripes"));
    EXPECT_EQ(view->frame(), CGRect(0, 0, 4, 4));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    view->setFrame(CGRect(0, 0, 40, 20));
    view->setContentMode(UIViewContentMode::center);
    auto out = RenderProbe::render(*view);
    // Centred in 40 x 20, the 4 x 4 image covers x 18...22 and y 8...12, with the colours meeting
    // at y = 10.
    EXPECT_TRUE(near(pixel(*out, 19, 8), red));
    EXPECT_TRUE(near(pixel(*out, 19, 11), blue));
    EXPECT_TRUE(near(pixel(*out, 5, 5), clear));
}
