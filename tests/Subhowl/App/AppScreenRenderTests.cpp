// The app's screens drawn off-screen, for a person to look at (<build>/tests/app/*.png) and probed where they
// must show something.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ControlColor.h"
#include "IntroController.h"
#include "RenderProbe.h"
#include "StandaloneScene.h"
#include "SynthKeyboard.h"
#include "UIAlertController.h"

namespace {

// Launches the app with chosen settings, saves a picture of the window and probes single pixels at
// key positions worked out from the keyboard's own layout.
class AppScreenRenderTests : public StandaloneScene {
protected:
    std::shared_ptr<UIImage> picture(const std::string& name) { return savePicture("app", name); }
    // A white key's lower middle in window points: white key `index` from the left, octaves of 7, as the
    // keyboard last laid itself out (it does so as it draws).
    CGPoint whiteKey(int index) const {
        auto keyboard = container->keyboardView();
        // Before the first drawing the octave width is 0, which would put every key at the same x.
        // One render makes the keyboard lay itself out.
        if (keyboard->oneOctaveSize().width == 0) RenderProbe::render(*window, 1);
        const CGFloat width = keyboard->oneOctaveSize().width / 7;
        // Key 2 is probed 2.5 key widths from the left, 24 points above the bottom edge. A null
        // target converts to window coordinates.
        return keyboard->convert(CGPoint{(index + 0.5) * width, keyboard->bounds().height() - 24}, nullptr);
    }
    CGColor at(const UIImage& image, CGPoint p) const { return RenderProbe::pixel(image, int(p.x), int(p.y)); }
};

TEST_F(AppScreenRenderTests, TheMainScreenWithALightKeyboard) {
    writeSettings({{"firstRun", false}, {"darkMode", false}});
    launchApp();
    auto image = picture("main_screen");
    EXPECT_EQ(image->size().width, 1024);
    EXPECT_TRUE(RenderProbe::near(at(*image, whiteKey(2)), {1, 1, 1, 1}));
}

TEST_F(AppScreenRenderTests, AChordHeldLightsItsKeys) {
    writeSettings({{"firstRun", false}, {"darkMode", false}});
    launchApp();
    // Counted from 0 at the left, 7 is the second octave's C. The notes 48, 52 and 55 expected
    // below put the leftmost key at 36.
    const int chord[] = {7, 9, 11};  // C3, E3 and G3
    std::vector<CGPoint> points;
    for (int key : chord) points.push_back(whiteKey(key));
    auto fingers = window->beginTouches(points);
    EXPECT_EQ(container->keyboardView()->onKeys(), (std::set<std::uint8_t>{48, 52, 55}));
    auto image = picture("chord_held");
    for (const auto& p : points) EXPECT_TRUE(RenderProbe::near(at(*image, p), rgb255(170, 170, 170).cgColor()));
    // Key 8 is the D between the held C and E: it must stay white, so the highlight doesn't spill
    // onto neighbours.
    EXPECT_TRUE(RenderProbe::near(at(*image, whiteKey(8)), {1, 1, 1, 1}));
    std::vector<UIWindow::TouchPoint> lifted;
    // Each finger is lifted at the point where it went down, so no touch outlives the test.
    for (size_t i = 0; i < fingers.size(); ++i) lifted.emplace_back(fingers[i], points[i]);
    window->endTouches(lifted);
}

TEST_F(AppScreenRenderTests, TheDarkKeyboardWithANoteFromMIDI) {
    writeSettings({{"firstRun", false}});  // dark is the default
    launchApp();
    // Note 52 is the E at white key 9, which must light up. Key 2, the E an octave lower, must
    // keep the plain dark colour.
    LocalNotificationCenter::shared()->postKeyPressedViaMIDI(container->conductor()->notificationObject(), 52);
    drain();
    auto image = picture("dark_keyboard");
    EXPECT_TRUE(RenderProbe::near(at(*image, whiteKey(2)), rgb255(34, 34, 34).cgColor()));
    EXPECT_TRUE(RenderProbe::near(at(*image, whiteKey(9)), rgb255(94, 94, 99).cgColor()));
}

TEST_F(AppScreenRenderTests, TheIntroOnTheFirstRun) {
    // No settings are written here, so firstRun keeps its default and the intro comes up.
    launchApp();
    auto intro = std::dynamic_pointer_cast<IntroController>(container->mainController()->presentedViewController());
    ASSERT_NE(intro, nullptr);
    EXPECT_NE(intro->lines().front().find("keyboard below"), std::string::npos) << "the app's own keyboard";
    auto image = picture("intro");
    // The intro covers the keyboard.
    EXPECT_FALSE(RenderProbe::near(at(*image, whiteKey(2)), {1, 1, 1, 1}));
}

TEST_F(AppScreenRenderTests, ThePhoneLayoutAndItsHeadphonesNotice) {
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
    // Idiom and bounds are set before launching, so the layout is built for the phone from the
    // start.
    UIScreen::main().setBounds({0, 0, 812, 375});
    writeSettings({{"firstRun", false}, {"launches", 2}, {"darkMode", false}});
    launchApp();
    // Taken before time is advanced, while the notice isn't yet over the keyboard. After 1.1
    // seconds the alert must be there, and it gets its own picture.
    auto image = picture("phone_layout");
    EXPECT_EQ(image->size().width, 812);
    EXPECT_EQ(image->size().height, 375);
    EXPECT_TRUE(RenderProbe::near(at(*image, whiteKey(2)), {1, 1, 1, 1}));
    advance(1.1);
    ASSERT_NE(std::dynamic_pointer_cast<UIAlertController>(container->presentedViewController()), nullptr);
    picture("headphones_notice");
}

}  // namespace
