// The plug-in's main view controller off-screen: the instrument's storyboards, its own scene in a window of the
// pad's size, and units made as a host makes them.
#include "AudioUnitViewController.h"

#include "AppSceneFixture.h"
#include "ParentController.h"
#include "PresetsController.h"
#include "PresetsList.h"
#include "SubhowlAudioUnit.h"
#include "UIStoryboardSegue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

namespace {

// Each test starts with a controller fresh from the storyboard, its view not yet loaded and no
// unit set. The test then chooses the order: make or set a unit first, or call showView() first.
// Both orders must end with the one visible container holding the unit's conductor.
class AudioUnitViewControllerTests : public AppSceneFixture {
protected:
    void SetUp() override {
        AppSceneFixture::SetUp();
        writeSettings({{"firstRun", false}});
        // The scene has to be registered before the storyboard of that name is asked for its
        // initial controller.
        AudioUnitViewController::registerScene();
        controller = std::dynamic_pointer_cast<AudioUnitViewController>(
            UIStoryboard::make(AudioUnitViewController::storyboardName)->instantiateInitialViewController());
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override {
        // The empty block waits for work already on the audio queue, and the drain then runs what
        // that work left for the main queue. Both happen while the window and controller still
        // exist.
        if (auto* unit = instrument()) unit->conductor()->audioQueue()->sync([] {});
        drain();
        window.reset();
        controller.reset();
        UIStoryboard::unregister(AudioUnitViewController::storyboardName);
        AppSceneFixture::TearDown();
    }

    // The controller's view loaded and shown as the root of a window of its size, as a plug-in host shows it.
    void showView() {
        // Asking the controller for its view is what loads it, so anything a test does before
        // showView() happens before the view loads.
        window = std::make_shared<UIWindow>(CGRect({0, 0}, controller->view()->bounds().size));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        drain();
    }
    // The container shown in the controller's container view.
    std::shared_ptr<ParentController> shownParent() const {
        // Gives null unless there is exactly one child and its view is the only subview of the
        // container view. A second container, or one added as a child but never displayed,
        // therefore fails the tests that use this.
        if (controller->children().size() != 1) return nullptr;
        auto parent = std::dynamic_pointer_cast<ParentController>(controller->children()[0]);
        auto container = controller->containerView();
        if (!parent || !container || container->subviews().size() != 1 || container->subviews()[0] != parent->view())
            return nullptr;
        return parent;
    }
    // Null when there is no controller, no unit yet, or a unit of another type. The pointer owns
    // nothing; the controller's unit must outlive its use.
    SubhowlAudioUnit* instrument() const { return dynamic_cast<SubhowlAudioUnit*>(controller ? controller->audioUnit().get() : nullptr); }

    std::shared_ptr<AudioUnitViewController> controller;
};

TEST_F(AudioUnitViewControllerTests, TheEmbeddedContainerComesFromTheIdiomsIdentifierAndFillsTheContainerView) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        const char* identifier;
        CGSize size;
    };
    // The keyboard's band left out: the plug-in's scene is lower than the app's.
    for (const Case& c : {Case{UIUserInterfaceIdiom::phone, "iPhoneParentController", {812, 270}},
                          Case{UIUserInterfaceIdiom::pad, "ParentController", {1024, 558}}}) {
        SCOPED_TRACE(c.identifier);
        UIDevice::current().setUserInterfaceIdiom(c.idiom);
        // The controller from SetUp() was made before this idiom was set, so a new one is made for
        // each case.
        controller = std::dynamic_pointer_cast<AudioUnitViewController>(
            UIStoryboard::make(AudioUnitViewController::storyboardName)->instantiateInitialViewController());
        showView();
        auto parent = shownParent();
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->storyboardIdentifier(), c.identifier);
        EXPECT_EQ(parent->parent(), controller);
        // The cache is weak, and holds here because the container is the controller's child.
        EXPECT_EQ(controller->parentControllerCache(), parent);
        EXPECT_EQ(controller->view()->bounds().size, c.size);
        EXPECT_EQ(parent->view()->frame(), controller->containerView()->bounds());
        EXPECT_EQ(parent->view()->autoresizingMask(),
                  UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
        EXPECT_EQ(parent->conductor(), nullptr);  // no unit yet
    }
}

TEST_F(AudioUnitViewControllerTests, AUnitMadeBeforeTheViewLoadsReachesTheContainerThatIsShown) {
    // Only the call that makes the unit is captured, so the line looked for must come from it and
    // not from loading the view.
    testing::internal::CaptureStderr();
    auto unit = controller->createAudioUnit(SubhowlAudioUnit::description());
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("deboog: createAudioUnit with from AUVC\n"), std::string::npos);
    ASSERT_NE(instrument(), nullptr);
    EXPECT_EQ(unit, controller->audioUnit());
    // Nothing else held the container made for the unit: the weak cache lets it go.
    EXPECT_EQ(controller->parentControllerCache(), nullptr);

    showView();
    auto parent = shownParent();
    ASSERT_NE(parent, nullptr);
    // The container made along with the unit is already gone, so this one was made as the view
    // loaded and had to take the conductor from the unit the controller kept.
    EXPECT_EQ(parent->conductor(), instrument()->conductor());
    EXPECT_EQ(parent->mainController()->conductor(), instrument()->conductor());
}

TEST_F(AudioUnitViewControllerTests, AUnitSetBeforeTheViewLoadsReachesTheContainerThatIsShown) {
    // How a host that made the unit itself hands it over.
    controller->setAudioUnit(SubhowlAudioUnit::make());
    showView();
    auto parent = shownParent();
    ASSERT_NE(parent, nullptr);
    // setAudioUnit() alone must be enough; createAudioUnit() is not called on this path.
    EXPECT_EQ(parent->conductor(), instrument()->conductor());
}

TEST_F(AudioUnitViewControllerTests, AUnitMadeAfterTheViewLoadedReachesTheShownContainer) {
    showView();
    auto parent = shownParent();
    ASSERT_NE(parent, nullptr);
    controller->createAudioUnit(SubhowlAudioUnit::description());
    // Compared with the container held from before the unit was made: the unit has to be passed to
    // it, not to a replacement.
    EXPECT_EQ(shownParent(), parent);  // the same container, no second one
    EXPECT_EQ(parent->conductor(), instrument()->conductor());
    // The conductor must also go on from the container to the screens it holds.
    EXPECT_EQ(parent->moreController()->conductor(), instrument()->conductor());
}

// Inside a host the screens say in the plug-in's own window what could not be saved, as they do in the app.
TEST_F(AudioUnitViewControllerTests, ChangesThatCannotBeSavedAreToldInThePlugInsWindow) {
    showView();
    controller->createAudioUnit(SubhowlAudioUnit::description());
    auto parent = shownParent();
    ASSERT_NE(parent, nullptr);
    auto presetsScreen = parent->presetsController();
    presetsScreen->setPresetsList(presets);
    // Each case names the file whose writes fail, a change that saves to that file, and the title
    // of the alert expected. The changes go through the container on show, so the alerts have a
    // window to appear in.
    const struct {
        const char* fileName;
        std::function<void()> change;
        const char* told;
    } cases[] = {
        {PresetsList::fileName, [&] { presetsScreen->newPresetPressed(); }, PresetsController::saveFailedTitle},
        {AppSetting::fileName, [&] { parent->keySettingsDidChange(2, 1, true); }, ParentController::settingsNotSavedTitle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        auto alert = alertAfterFailedWrites(c.fileName, ENOSPC, c.change);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), c.told);
        EXPECT_NE(alert->message()->find("No space left on device"), std::string::npos) << *alert->message();
        // The alert is dismissed before the next case, which would otherwise find it still
        // presented.
        EXPECT_TRUE(alert->performAction("OK"));
        drain();
    }
}

TEST_F(AudioUnitViewControllerTests, PrepareForASegueWritesItsLineAndChangesNothing) {
    showView();
    controller->createAudioUnit(SubhowlAudioUnit::description());
    auto parent = shownParent();
    auto unit = controller->audioUnit();
    auto container = controller->containerView();
    // The segue leads to a plain controller that is neither the container nor one of its screens,
    // so there is nothing for prepare() to set up.
    UIStoryboardSegue segue("Anything", controller, std::make_shared<UIViewController>());

    testing::internal::CaptureStderr();
    controller->prepare(segue, std::any{});
    // Compared whole, not searched: any further output would fail the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "deboog: AU VC prepare(for segue:\n");
    EXPECT_EQ(shownParent(), parent);
    EXPECT_EQ(controller->audioUnit(), unit);
    EXPECT_EQ(controller->containerView(), container);
    EXPECT_EQ(controller->parentControllerCache(), parent);
    // The container is the same object as before, and it must still hold the unit's conductor.
    EXPECT_EQ(parent->conductor(), instrument()->conductor());
    EXPECT_EQ(controller->presentedViewController(), nullptr);
}

}  // namespace
