// The key-settings pop-over off-screen: what it shows for the values handed in, what each choice sends, the info
// screen it opens, and the whole road from the container's button to the keyboard and the settings file.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "AppSceneFixture.h"
#include "BuildTreeBundles.h"
#include "InfoController.h"
#include "InfoScene.h"
#include "PopUpKeySettingsController.h"
#include "PresetUIButton.h"
#include "SubhowlStoryboards.h"
#include "SynthKeyboard.h"
#include "SynthUIButton.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UIPopoverPresentationController.h"
#include "UISceneFixture.h"
#include "UISegmentedControl.h"
#include "UIStoryboard.h"

namespace {

using Values = std::tuple<std::int64_t, std::int64_t, bool>;

// Stands in for the container and keeps each call as one tuple, in the order octave range, label
// mode, dark mode. The tests can then count calls as well as compare values.
class RecordingKeySettings : public KeySettingsPopOverDelegate {
public:
    void keySettingsDidChange(std::int64_t octaveRange, std::int64_t labelMode, bool darkMode) override {
        received.emplace_back(octaveRange, labelMode, darkMode);
    }
    std::vector<Values> received;
};

std::shared_ptr<UIImage> picture(const PopUpKeySettingsController& popUp) {
    // The outlet is a weak pointer and is used here without a check, so the pop-over's view must
    // be loaded and still alive.
    return popUp.outlets().keyboardImage.lock()->image();
}

class PopUpKeySettingsControllerTests : public UISceneFixture {
protected:
    // The base class comes first. The image folder and the storyboards have to be in place before
    // show(), which instantiates the controller by name and loads its pictures.
    void SetUp() override {
        UISceneFixture::SetUp();
        UIImage::setResourceFolder(BuildTreeBundles::resourcesDirectory().string());
        SubhowlStoryboards::registerAll();
    }
    // The image folder is a static setting that would outlast the test, so it is reset before the
    // base class takes its own set-up down.
    void TearDown() override {
        UIImage::setResourceFolder("");
        UISceneFixture::TearDown();
    }
    // The storyboard's pop-over, handed these values as the container hands them, then shown.
    std::shared_ptr<PopUpKeySettingsController> show(std::int64_t octaves, std::int64_t labels, bool dark,
                                                      bool withDelegate = true) {
        auto popUp = std::dynamic_pointer_cast<PopUpKeySettingsController>(
            UIStoryboard::make("Parent")->instantiateViewController("PopUpKeySettingsController"));
        // The delegate and the three values are handed over before present(), so the pop-over can
        // pick its segments from them when it appears.
        if (withDelegate) popUp->setDelegate(delegate);
        popUp->setOctaveRange(octaves);
        popUp->setLabelMode(labels);
        popUp->setDarkMode(dark);
        popUp->setModalPresentationStyle(UIModalPresentationStyle::popover);
        popUp->setPreferredContentSize({PopUpKeySettingsController::sceneWidth, PopUpKeySettingsController::sceneHeight});
        // With no arrow direction permitted and a source rectangle of zero size, the pop-over is
        // placed around a point and not beside a control.
        popUp->popoverPresentationController()->setPermittedArrowDirections(UIPopoverArrowDirection(0));
        popUp->popoverPresentationController()->setSourceRect({400, 300, 0, 0});
        root->present(popUp, false);
        // Gives the controls their real sizes. tapSegment() works from the bounds, and without a
        // layout pass its taps could miss.
        window->layoutIfNeeded();
        return popUp;
    }
    void tapSegment(UISegmentedControl& control, int index) {
        // Segments share the width equally, and adding 0.5 aims at the middle of one. With four
        // segments on 400 points, index 3 is tapped at 100 * 3.5 = 350. Converting to a null view
        // gives window coordinates, which window->tap() expects.
        const CGFloat width = control.bounds().width() / control.numberOfSegments();
        window->tap(control.convert(CGPoint{width * (index + 0.5), control.bounds().midY()}, nullptr));
    }

    std::shared_ptr<RecordingKeySettings> delegate = std::make_shared<RecordingKeySettings>();
};

TEST_F(PopUpKeySettingsControllerTests, TheHandedInValuesSelectTheirSegmentsAndPicture) {
    // Octaves count from 1 and segments from 0, so 3 octaves select segment 2. Label modes equal
    // their segment index, and the keyboard mode is 1 for dark and 0 for light.
    struct Case {
        std::int64_t octaves, labels;
        bool dark;
        int octaveSegment, labelSegment, modeSegment;
        const char* image;
    };
    for (const Case& c : {Case{3, 0, true, 2, 0, 1, PopUpKeySettingsController::darkKeysImage},
                          // A light keyboard keeps what the scene shows.
                          Case{1, 2, false, 0, 2, 0, PopUpKeySettingsController::lightKeysImage},
                          Case{4, 1, false, 3, 1, 0, PopUpKeySettingsController::lightKeysImage},
                          // Values the segments have no place for select none.
                          Case{0, 3, false, UISegmentedControl::noSegment, UISegmentedControl::noSegment, 0,
                               PopUpKeySettingsController::lightKeysImage}}) {
        SCOPED_TRACE(testing::Message() << c.octaves << " octaves, labels " << c.labels << (c.dark ? ", dark" : ""));
        auto popUp = show(c.octaves, c.labels, c.dark);
        // The outlets are weak pointers into the scene, so they are read while popUp still holds
        // it.
        const auto& o = popUp->outlets();
        EXPECT_EQ(o.octaveRangeSegment.lock()->selectedSegmentIndex(), c.octaveSegment);
        EXPECT_EQ(o.labelModeSegment.lock()->selectedSegmentIndex(), c.labelSegment);
        EXPECT_EQ(o.keyboardModeSegment.lock()->selectedSegmentIndex(), c.modeSegment);
        // Checked first, because two missing pictures would be equal as null pointers and let the
        // next line pass.
        ASSERT_NE(picture(*popUp), nullptr);
        // Compares addresses and not pixels, so it also relies on named() returning the same
        // object for the same name.
        EXPECT_EQ(picture(*popUp), UIImage::named(c.image));
        EXPECT_EQ(popUp->view()->layer().borderWidth(), 2);
        EXPECT_EQ(o.octaveRangeSegment.lock()->numberOfSegments(), PopUpKeySettingsController::octaveSegments);
        // Laid out, every selector titles its segments in the condensed face at 16 points.
        for (const auto& segment : {o.octaveRangeSegment, o.labelModeSegment, o.keyboardModeSegment}) {
            const auto font = segment.lock()->titleTextAttributes().font;
            ASSERT_TRUE(font.has_value());
            EXPECT_EQ(font->pointSize(), 16);
        }
        // Selecting segments from the handed-in values must not count as a choice, or opening the
        // pop-over would already send something.
        EXPECT_TRUE(delegate->received.empty());
        // Frees root for the next round, which presents a new pop-over on it.
        root->dismiss(false);
    }
}

TEST_F(PopUpKeySettingsControllerTests, EveryChoiceSendsAllThreeValues) {
    struct Case {
        const char* name;
        // A pointer to a member of Outlets, so a row can name the control to tap. It is applied
        // with .* to the outlets of the pop-over opened in that round.
        std::weak_ptr<UISegmentedControl> PopUpKeySettingsController::Outlets::*segment;
        int index;
        Values sent;
        const char* image;
    };
    using O = PopUpKeySettingsController::Outlets;
    // Each round starts from 3 octaves, label mode 0 and dark keys, and changes one of them. The
    // other two must arrive unchanged: tapping the first octave segment sends 1, 0, true.
    for (const Case& c : {Case{"one octave", &O::octaveRangeSegment, 0, {1, 0, true}, PopUpKeySettingsController::darkKeysImage},
                          Case{"four octaves", &O::octaveRangeSegment, 3, {4, 0, true}, PopUpKeySettingsController::darkKeysImage},
                          Case{"names on white keys", &O::labelModeSegment, 2, {3, 2, true}, PopUpKeySettingsController::darkKeysImage},
                          Case{"light keys", &O::keyboardModeSegment, 0, {3, 0, false}, PopUpKeySettingsController::lightKeysImage}}) {
        SCOPED_TRACE(c.name);
        // The fixture's delegate serves all the rounds, so earlier calls are cleared before
        // counting.
        delegate->received.clear();
        auto popUp = show(3, 0, true);
        tapSegment(*(popUp->outlets().*c.segment).lock(), c.index);
        ASSERT_EQ(delegate->received.size(), 1u);
        EXPECT_EQ(delegate->received.front(), c.sent);
        EXPECT_EQ(picture(*popUp), UIImage::named(c.image));
        root->dismiss(false);
    }
}

TEST_F(PopUpKeySettingsControllerTests, WithoutADelegateAChoiceOnlyChangesThePopOver) {
    // The last argument leaves the delegate unset. The taps must then still update the pop-over's
    // own values and picture without calling anyone.
    auto popUp = show(2, 1, false, false);
    tapSegment(*popUp->outlets().keyboardModeSegment.lock(), 1);
    tapSegment(*popUp->outlets().octaveRangeSegment.lock(), 3);
    EXPECT_TRUE(popUp->darkMode());
    // Segment 3 stands for 4 octaves; the stored value is the number of octaves and not the index.
    EXPECT_EQ(popUp->octaveRange(), 4);
    EXPECT_EQ(picture(*popUp), UIImage::named(PopUpKeySettingsController::darkKeysImage));
    EXPECT_TRUE(delegate->received.empty());
}

TEST_F(PopUpKeySettingsControllerTests, InfoOpensTheFramedInfoScreenAndCloseEndsEach) {
    auto popUp = show(2, 1, false);
    // Looks only at direct subviews and gives null when no button has the title, so a button
    // nested deeper would not be found.
    auto buttonTitled = [](const UIView& scene, const std::string& title) {
        for (const auto& view : scene.subviews())
            if (auto button = std::dynamic_pointer_cast<PresetUIButton>(view); button && button->currentTitle() == title)
                return button;
        return std::shared_ptr<PresetUIButton>();
    };
    auto tapButton = [&](const std::shared_ptr<PresetUIButton>& button) {
        // An ASSERT inside a lambda leaves only the lambda. A missing button is reported and the
        // test goes on to the next check without a tap.
        ASSERT_NE(button, nullptr);
        window->tap(button->convert(CGPoint{button->bounds().midX(), button->bounds().midY()}, nullptr));
    };
    tapButton(buttonTitled(*popUp->view(), "Info"));
    auto info = std::dynamic_pointer_cast<InfoController>(popUp->presentedViewController());
    ASSERT_NE(info, nullptr);
    // The info screen's Close button sits inside this framed view, so the search below starts from
    // the frame and not from the controller's view.
    auto frame = info->moreView();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->layer().borderWidth(), 3);
    EXPECT_EQ(frame->layer().cornerRadius(), 8);
    EXPECT_EQ(frame->layer().borderColor(), (CGColor{0, 0, 0, 1}));

    tapButton(buttonTitled(*frame, "Close"));
    // Closing the info screen must take away that layer alone: the pop-over stays presented on
    // root until its own Close button is tapped.
    EXPECT_EQ(popUp->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), popUp);
    tapButton(buttonTitled(*popUp->view(), "Close"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The container's keyboard button opens the pop-over for its keyboard; a choice reaches the keyboard and the file.
// The button shows where the keyboard does: in the app's layout.
class KeySettingsThroughTheContainerTests : public AppSceneFixture {};

TEST_F(KeySettingsThroughTheContainerTests, AChoiceReachesTheKeyboardAndTheSettingsFile) {
    // Registers the parent scene in its app form ahead of launch(), because this test needs the
    // keyboard button, which that layout shows.
    SubhowlStoryboards::registerParent(nullptr, ParentScene::Deliverable::app);
    writeSettings({{"firstRun", false}});
    launch();
    drain();
    auto keyboard = container->keyboardView();
    // The keyboard is given its values directly, after launch, so the pop-over can only match them
    // by asking the keyboard when the button is tapped. 3 octaves then appear as segment 2.
    keyboard->setOctaveCount(3);
    keyboard->setLabelMode(0);
    keyboard->setDarkMode(true);
    auto button = container->configureKeyboardButton();
    window->tap(button->convert(CGPoint{button->bounds().midX(), button->bounds().midY()}, nullptr));
    auto popUp = std::dynamic_pointer_cast<PopUpKeySettingsController>(container->presentedViewController());
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->outlets().octaveRangeSegment.lock()->selectedSegmentIndex(), 2);
    EXPECT_EQ(picture(*popUp), UIImage::named(PopUpKeySettingsController::darkKeysImage));

    auto octaves = popUp->outlets().octaveRangeSegment.lock();
    // Half a segment's width is the middle of the first segment, which means one octave.
    const CGFloat width = octaves->bounds().width() / octaves->numberOfSegments();
    window->tap(octaves->convert(CGPoint{width * 0.5, octaves->bounds().midY()}, nullptr));
    EXPECT_EQ(keyboard->octaveCount(), 1);
    EXPECT_EQ(savedSettings()["octaveRange"], 1);
    // Dark mode was set on the keyboard and not touched in the pop-over, yet it is expected in the
    // file: one choice carries all three values along, so saving it must not lose the others.
    EXPECT_EQ(savedSettings()["darkMode"], true);
}

}  // namespace
