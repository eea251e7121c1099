// The app's key-settings pop-over (light and dark), the info screen, the about panel with its mail alert, the
// samples panel and the Bluetooth MIDI pop-over over the main screen, drawn off-screen for a person to look at
// (<build>/tests/popovers/*.png). Probed where the picture must show what the scene promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AboutController.h"
#include "Bundle.h"
#include "BuildTreeBundles.h"
#include "CABTMIDICentralViewController.h"
#include "CollectionViewCell.h"
#include "FittingView.h"
#include "InfoController.h"
#include "MakerAddresses.h"
#include "PopUpKeySettingsController.h"
#include "PresetUIButton.h"
#include "RenderProbe.h"
#include "SXBluetoothMIDIButton.h"
#include "SamplesController.h"
#include "SamplesScene.h"
#include "StandaloneAboutController.h"
#include "StandaloneScene.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIDevice.h"
#include "UIScreen.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIPopoverPresentationController.h"

namespace {

// Drives the app through taps and child view changes in the fixture's window and saves a picture
// of each state, while code checks a few pixels, frames and texts that a wrong picture would get
// wrong. SetUp prepares the scenes, the URL opener and the main bundle; a test then chooses device
// and settings, launches the app, and reads results from `container`, the picture or `opened`.
class SmallPanelsRenderTests : public StandaloneScene {
protected:
    void SetUp() override {
        StandaloneScene::SetUp();
        StandaloneAboutController::registerScenes();
        // The opener captures this fixture, so it must not outlive the test. Returning true
        // reports the address as opened, and the address lands in `opened` for the test to
        // compare.
        UIApplication::shared().setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The app's own folder is its main bundle: its information names the version.
        Bundle::setMain(Bundle::atPath(BuildTreeBundles::resourcesDirectory()));
    }
    // The opener and the main bundle are process-wide, so both are reset here. Left in place, the
    // opener would write into a destroyed fixture during a later test.
    void TearDown() override {
        UIApplication::shared().setURLOpener(nullptr);
        Bundle::setMain(nullptr);
        StandaloneScene::TearDown();
    }
    std::shared_ptr<UIImage> picture(const std::string& name) { return savePicture("popovers", name); }
    // The waves and settings are put in place before launchApp, so the launch already finds them.
    void start() {
        useTheBuildsWaves();
        writeSettings({{"firstRun", false}});
        launchApp();
        advance(2.0);
    }
    // Only a window point is passed on, not the view, so a view hidden under another can miss its
    // own tap. Draining afterwards lets the work queued by the tap finish before the caller looks
    // for its result.
    void tap(const UIView& view) {
        window->tap(view.convert(CGPoint{view.bounds().midX(), view.bounds().midY()}, nullptr));
        drain();
    }
    // Searches depth first and returns the first match. `scene` itself is not tested, and a button
    // that is not a PresetUIButton is passed over even if its title matches. Returns null when
    // nothing matches.
    std::shared_ptr<PresetUIButton> buttonTitled(const UIView& scene, const std::string& title) {
        for (const auto& view : scene.subviews()) {
            if (auto button = std::dynamic_pointer_cast<PresetUIButton>(view); button && button->currentTitle() == title)
                return button;
            if (auto found = buttonTitled(*view, title)) return found;
        }
        return nullptr;
    }

    std::vector<std::string> opened;
};

TEST_F(SmallPanelsRenderTests, KeySettingsLightAndDarkAndTheInfoScreen) {
    start();
    for (const bool dark : {false, true}) {
        // The mode is set while no pop-over is up, so the one opened by the next tap has to take
        // its look from the keyboard.
        container->keyboardView()->setDarkMode(dark);
        tap(*container->configureKeyboardButton());
        auto popUp = std::dynamic_pointer_cast<PopUpKeySettingsController>(container->presentedViewController());
        ASSERT_NE(popUp, nullptr);
        const auto image = picture(dark ? "key_settings_dark" : "key_settings_light");
        // The keyboard's picture: white keys across its middle when light, black ones when dark.
        auto mockup = popUp->outlets().keyboardImage.lock();
        // The probe sits 8 points in from the left edge of the keyboard image and 8 up from its
        // bottom. Converting to window coordinates lets the point index the picture directly,
        // which holds while the picture has one pixel for each point.
        const CGPoint low = mockup->convert(CGPoint{8, mockup->bounds().maxY() - 8}, nullptr);
        const CGColor pixel = RenderProbe::pixel(*image, int(low.x), int(low.y));
        // Red alone separates white from black. A red of 0.9 gives true, which passes only when
        // light; 0.1 gives false, which passes only when dark.
        EXPECT_EQ(pixel.red > 0.5, !dark) << pixel.red;
        if (dark) {
            tap(*buttonTitled(*popUp->view(), "Info"));
            ASSERT_NE(std::dynamic_pointer_cast<InfoController>(popUp->presentedViewController()), nullptr);
            picture("info");
            // The info screen was presented by the pop-over, so it goes first and the pop-over
            // after it. The container must present nothing when the next round taps the button
            // again.
            popUp->presentedViewController()->dismiss(false);
        }
        container->dismiss(false);
    }
}

TEST_F(SmallPanelsRenderTests, TheAboutPanelWithItsMailAlert) {
    start();
    container->showChildView(ChildView::aboutView);
    drain();
    auto about = container->aboutController();
    // The cast shows that the container built the class registered in SetUp and not the plain
    // AboutController.
    ASSERT_NE(std::dynamic_pointer_cast<StandaloneAboutController>(about), nullptr);
    picture("about");
    const auto version = Bundle::main()->objectForInfoDictionaryKey(AboutController::versionKey);
    // Checked before the value is read as a string, since a missing or non-string entry would make
    // the next line fail without saying why.
    ASSERT_TRUE(version && version->is_string());
    EXPECT_EQ(about->outlets().versionLabel.lock()->text(), "Version " + version->get<std::string>());
    tap(*about->outlets().contactButton.lock());
    ASSERT_NE(std::dynamic_pointer_cast<UIAlertController>(about->presentedViewController()), nullptr);
    picture("about_mail_alert");
}

TEST_F(SmallPanelsRenderTests, TheSamplesPanel) {
    start();
    container->showChildView(ChildView::samplesView);
    drain();
    const auto shown = picture("samples");
    // A cell for each waveform, on its grey ground with its name in the unselected grey.
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    container->collectSubviews(container->samplesController()->view(), cells);
    // The count must match first: with no cells collected, the loop below would pass without
    // checking anything.
    ASSERT_EQ(cells.size(), SamplesScene::waveformNames().size());
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell->soundLabel()->text());
        const CGRect area = cell->convert(cell->bounds(), nullptr);
        // Four points in from the left edge at mid-height, the pixel is expected to be bare
        // ground, clear of the name.
        EXPECT_TRUE(RenderProbe::near(RenderProbe::pixel(*shown, int(area.minX() + 4), int(area.midY())),
                                      UIColor::white(0.16, 1).cgColor()));
        int name = 0;
        // Counts the bright pixels of the cell. The ground's 0.16 lies well under 0.5, so it adds
        // nothing, and more than 40 bright pixels means something is really drawn on it, not a
        // stray dot.
        for (int y = int(area.minY()); y < int(area.maxY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x)
                if (RenderProbe::pixel(*shown, x, y).red > 0.5) ++name;
        EXPECT_GT(name, 40);
    }
}

TEST_F(SmallPanelsRenderTests, OnThePhoneTheAboutAndSamplesPanelsFitWhole) {
    // Idiom and screen size are set before launchApp, so the app is built for the phone from the
    // start.
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
    UIScreen::main().setBounds({0, 0, 812, 375});
    useTheBuildsWaves();
    writeSettings({{"firstRun", false}, {"launches", 5}});
    launchApp();
    drain();
    for (ChildView shown : {ChildView::aboutView, ChildView::samplesView}) {
        container->showChildView(shown);
        drain();
        const bool about = shown == ChildView::aboutView;
        picture(about ? "phone_about" : "phone_samples");
        // Everything the scene shows lies within the panels' area.
        const auto panel = about ? container->aboutController()->view() : container->samplesController()->view();
        // The content's subviews are measured, since the panel's own frame would not tell whether
        // something sticks out of it.
        const auto& content = std::static_pointer_cast<FittingView>(panel)->content();
        const CGRect area = container->topContainerView()->convert(container->topContainerView()->bounds(), nullptr);
        // The null rectangle adds nothing to a union. Starting from a zero rectangle would pull
        // the window's origin into the result.
        CGRect drawn = CGRect::null();
        for (const auto& view : content->subviews()) drawn = drawn.unionWith(view->convert(view->bounds(), nullptr));
        // The negative inset grows the area by half a point on each side to forgive rounding: an
        // area from x 0 to 812 accepts views from -0.5 to 812.5.
        EXPECT_TRUE(area.insetBy(-0.5, -0.5).contains(drawn)) << drawn.minX() << "," << drawn.minY() << " "
                                                             << drawn.width() << "x" << drawn.height();
        if (about) {
            tap(*container->aboutController()->outlets().websiteButton.lock());
            // Comparing the whole list also shows that the tap opened the address once and that
            // nothing was opened before it.
            EXPECT_EQ(opened, std::vector<std::string>{MakerAddresses::webAddress()});
        }
    }
}

TEST_F(SmallPanelsRenderTests, TheBluetoothPopOverCentredOverTheMainScreen) {
    start();
    tap(*container->bluetoothButton());
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    // Layout is settled before the picture and the frame are taken, so both show the pop-over in
    // its final place.
    window->layoutIfNeeded();
    picture("bluetooth_midi");
    const CGRect content = navigation->popoverPresentationController()->frameOfPresentedView();
    EXPECT_NEAR(content.midX(), window->bounds().midX(), 1);
    EXPECT_NEAR(content.midY(), window->bounds().midY(), 1);
    // A pop-over centred on the window points at no button, so it has no arrow direction.
    EXPECT_EQ(navigation->popoverPresentationController()->arrowDirection(), UIPopoverArrowDirection::unknown);
}

}  // namespace
