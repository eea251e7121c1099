// The controls' images the build draws, checked by analysis: each film-strip frame shows the knob's indicator at
// the angle of its value, and the keyboard pictures and switch images equal what the controls draw now.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "../Subhowl/Controls/Drawing Kits/KitRenders.h"
#include "ImageKnob.h"
#include "BuildTreeBundles.h"
#include "SynthKeyboard.h"
#include "ToggleSwitchStyleKit.h"
#include "ToggleSwitchSubhowl.h"
#include "UIImage.h"

namespace {

std::shared_ptr<UIImage> generated(const std::string& name) {
    return UIImage::contentsOfFile((BuildTreeBundles::resourcesDirectory() / (name + ".png")).string());
}

// Clockwise from straight up, in degrees 0 ... 360, of the indicator's solid pixels around the knob's centre.
// The frames are the kit's 130 x 132 canvas, one pixel a canvas point; the knob's centre is (64, 65).
std::optional<double> indicatorAngle(const UIImage& frame) {
    const CGColor indicator{0.855, 0.914, 0.918, 1};
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int y = 0; y < frame.cgImage()->height(); ++y)
        for (int x = 0; x < frame.cgImage()->width(); ++x) {
            const CGColor p = RenderProbe::pixel(frame, x, y);
            const double dx = x + 0.5 - 64, dy = y + 0.5 - 65, r = std::hypot(dx, dy);
            if (r > 20 && r < 52 && RenderProbe::near(p, indicator, 0.03)) {
                sumX += dx;
                sumY += dy;
                ++count;
            }
        }
    if (count < 50) return std::nullopt;
    const double degrees = std::atan2(sumX, -sumY) * 180 / std::numbers::pi;
    return degrees < 0 ? degrees + 360 : degrees;
}

double angleBetween(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

TEST(ControlImages, EachFilmStripFrameShowsTheIndicatorAtItsValuesAngle) {
    const int frames = ImageKnob::generatedStripFrames;
    const std::map<int, double> shownAtEndsAndMiddle = {{1, 240}, {32, 360}, {64, 480}};
    for (int n = 1; n <= frames; ++n) {
        SCOPED_TRACE(n);
        const auto frame = generated(ImageKnob::generatedStripName + std::to_string(n));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->cgImage()->width(), 130);
        EXPECT_EQ(frame->cgImage()->height(), 132);
        const auto angle = indicatorAngle(*frame);
        ASSERT_TRUE(angle);
        EXPECT_LT(angleBetween(*angle, 240 + 240.0 * (n - 1) / (frames - 1)), 1.0);
        // The frames the knob shows at 0, 0.5 and 1.
        if (auto it = shownAtEndsAndMiddle.find(n); it != shownAtEndsAndMiddle.end()) {
            EXPECT_LT(angleBetween(*angle, it->second), 2.0);
        }
    }
    EXPECT_FALSE(generated(ImageKnob::generatedStripName + std::to_string(frames + 1)));
}

// The key settings show the keys the main screen's keyboard starts with: C1 to C3.
TEST(ControlImages, KeyboardPicturesEqualTheMainScreensKeyboardDrawnInEachScheme) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const auto picture = generated(dark ? "mockup_blackkeys" : "mockup_whitekeys");
        ASSERT_TRUE(picture);
        const CGSize points{picture->size().width / 2, picture->size().height / 2};
        auto keyboard = std::make_shared<SynthKeyboard>(CGRect(CGPoint{}, points));
        keyboard->setFirstOctave(1);
        keyboard->setDarkMode(dark);
        const auto drawn = RenderProbe::render(*keyboard, 2);
        EXPECT_LE(KitRenders::difference(*picture, *drawn).largest, 1.5 / 255);
        // Not the keys of the keyboard's own first octave, 3: the labels differ.
        keyboard->setFirstOctave(3);
        EXPECT_GT(KitRenders::difference(*picture, *RenderProbe::render(*keyboard, 2)).largest, 0.2);
        // Nor the other scheme.
        keyboard->setFirstOctave(1);
        keyboard->setDarkMode(!dark);
        EXPECT_GT(KitRenders::difference(*picture, *RenderProbe::render(*keyboard, 2)).mean, 0.05);
    }
}

TEST(ControlImages, SwitchImagesAreTheToggleKitOffAndOn) {
    for (bool on : {false, true}) {
        const auto image = generated(on ? ToggleSwitchSubhowl::selectedImageName
                                        : ToggleSwitchSubhowl::normalImageName);
        ASSERT_TRUE(image);
        const auto kit = RenderProbe::render({60, 31}, 2, [on](CGContext&) {
            ToggleSwitchStyleKit::drawToggleSwitch(CGRect(0, 0, 60, 31), ResizingBehavior::uniformFit, on);
        });
        EXPECT_LE(KitRenders::difference(*image, *kit).largest, 1.5 / 255) << on;
    }
}

}  // namespace
