// The bundles the build generates, found the way the instrument finds them: the assets bundle by its
// identifier, the level meter's images among the deliverables' resources.
#include "BuildTreePaths.h"
#include "Bundle.h"
#include "BuildTreeBundles.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

// Lookup depends on static Bundle state, so the test sets it up in steps: an emptied registry,
// then a main bundle with nothing behind it, for which assets() must come back empty, then no main
// bundle and the build-tree registration, for which it must succeed. The last unregisterAll keeps
// the registration from reaching later tests.
TEST(GeneratedBundles, AssetsBundleIsFoundByIdentifierWithItsTenTunedWaves) {
    Bundle::unregisterAll();
    Bundle::setMain(std::make_shared<Bundle>(fs::temp_directory_path() / "no-such-main-bundle"));
    EXPECT_FALSE(SubhowlBundles::assets()) << "the instrument looks nowhere but where it is told";
    Bundle::setMain(nullptr);
    BuildTreeBundles::registerAssets();
    auto assets = SubhowlBundles::assets();
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->bundleIdentifier(), "org.subhowl.Subhowl-Assets");
    // Both sides are made canonical because the expected path contains "..", so a plain comparison
    // would fail for the same folder.
    EXPECT_EQ(fs::weakly_canonical(assets->bundlePath()),
              fs::weakly_canonical(fs::path(SX_TEST_BINARY_DIR) / ".." / "Subhowl_Assets"));

    auto waves = assets->urls("wav", "Sounds/tuned waves");
    ASSERT_EQ(waves.size(), 10u);
    // Two digits, a space, then any text ending in NOTE, a number and .wav: "03 Reed NOTE 45.wav"
    // would match, "3 Reed NOTE 45.wav" would not.
    std::regex named(R"(^\d\d .*NOTE \d+\.wav$)");
    for (std::size_t i = 0; i < waves.size(); ++i) {
        EXPECT_TRUE(std::regex_match(waves[i].lastPathComponent(), named)) << waves[i].path();
        if (i > 0) {
            EXPECT_LT(waves[i - 1].path(), waves[i].path());  // code-point order is the waveform order
        }
    }
    Bundle::unregisterAll();
}

TEST(GeneratedBundles, BuildResourcesHoldTheFactoryListAndAVersion) {
    Bundle resources(BuildTreeBundles::resourcesDirectory());
    EXPECT_TRUE(resources.url("subSubhowl", "json"));
    auto version = resources.objectForInfoDictionaryKey("CFBundleVersion");
    // The pointer-like result is tested first, so a missing key fails the assertion instead of
    // being dereferenced.
    ASSERT_TRUE(version && version->is_string());
}

TEST(GeneratedBundles, MeterImagesAreLitSegmentsOfTheirColourAndADarkOne) {
    // Told apart by green against red at the segment's centre: yellow keeps most, red little.
    struct Case {
        const char* name;
        bool lit;
        // Inclusive limits for green divided by red, read only when lit is true; the zeros in the
        // unlit row are placeholders.
        double minGreenToRed, maxGreenToRed;
    } cases[] = {
        {"yellow_on.png", true, 0.8, 1.0},
        {"orange_on.png", true, 0.55, 0.8},
        {"red_on.png", true, 0.2, 0.5},
        {"black_off.png", false, 0.0, 0.0},
    };
    const fs::path resources = BuildTreeBundles::resourcesDirectory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cairo returns a surface object even when the file can't be read, so failure shows in the
        // status and not as a null pointer.
        cairo_surface_t* image = cairo_image_surface_create_from_png((resources / c.name).c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(image), 25);
        EXPECT_EQ(cairo_image_surface_get_height(image), 9);
        cairo_surface_flush(image);
        // Row 4 of 9 and pixel 12 of 25 are the exact middle. The stride counts bytes, so the row
        // offset is added before the cast to 32-bit pixels.
        const auto* row = cairo_image_surface_get_data(image) + 4 * cairo_image_surface_get_stride(image);
        const auto pixel = reinterpret_cast<const std::uint32_t*>(row)[12];  // premultiplied ARGB
        EXPECT_EQ(pixel >> 24, 255u);                                         // opaque in the middle
        // At alpha 255 premultiplied and plain colour are equal, so the channels need no division
        // by alpha.
        const double r = ((pixel >> 16) & 255) / 255.0, g = ((pixel >> 8) & 255) / 255.0, b = (pixel & 255) / 255.0;
        if (c.lit) {
            EXPECT_GT(r, 0.7);
            EXPECT_LT(b, g);
            // Red 200 with green 130 gives 0.65, which falls in the orange range only.
            EXPECT_GE(g / r, c.minGreenToRed);
            EXPECT_LE(g / r, c.maxGreenToRed);
        } else {
            EXPECT_LT(std::max({r, g, b}), 0.25);
        }
        cairo_surface_destroy(image);
    }
}
