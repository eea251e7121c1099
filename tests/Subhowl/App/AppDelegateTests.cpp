#include <gtest/gtest.h>

#include <memory>

#include "AppDelegate.h"
#include "AppGroup.h"
#include "FileLock.h"
#include "PresetsListLock.h"
#include "PresetsListStore.h"
#include "ParentScene.h"
#include "StandaloneScene.h"
#include "UIApplication.h"

namespace {

class AppDelegateTests : public StandaloneScene {
protected:
    void SetUp() override {
        StandaloneScene::SetUp();
        writeSettings({{"firstRun", false}});
        // The container's scenes, told apart.
        for (const char* identifier : {"ParentController", "iPhoneParentController"})
            UIStoryboard::registerScene("Parent", identifier, [this, identifier] {
                made.push_back(identifier);
                auto controller = std::make_shared<StandaloneParentController>();
                controller->setPresetsList(presets);
                controller->setViewBuilder([identifier](UIViewController& c) {
                    return ParentScene::build(static_cast<ParentController&>(c),
                                              std::string(identifier) == "iPhoneParentController",
                                              ParentScene::Deliverable::app);
                });
                return std::static_pointer_cast<UIViewController>(controller);
            }, std::string(identifier) == "ParentController");
    }
    void TearDown() override {
        UIApplication::shared().setIdleTimerDisabled(false);
        if (auto root = window ? std::dynamic_pointer_cast<ParentController>(window->rootViewController()) : nullptr)
            container = root;
        StandaloneScene::TearDown();
    }
    std::vector<std::string> made;
};

TEST_F(AppDelegateTests, LaunchingMakesTheContainerOfTheIdiomTheWindowsRoot) {
    const struct {
        UIUserInterfaceIdiom idiom;
        const char* scene;
    } cases[] = {{UIUserInterfaceIdiom::pad, "ParentController"},
                 {UIUserInterfaceIdiom::phone, "iPhoneParentController"},
                 {UIUserInterfaceIdiom::unspecified, "ParentController"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        made.clear();
        UIDevice::current().setUserInterfaceIdiom(c.idiom);
        UIApplication::shared().setIdleTimerDisabled(true);
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        AppDelegate delegate;
        delegate.setWindow(window);
        EXPECT_TRUE(delegate.didFinishLaunching(UIApplication::shared()));
        EXPECT_EQ(made, std::vector<std::string>{c.scene});
        EXPECT_NE(std::dynamic_pointer_cast<StandaloneParentController>(window->rootViewController()), nullptr);
        EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
        SXManager::midi()->clearListeners();
        window.reset();
    }
}

TEST_F(AppDelegateTests, WithoutAWindowLaunchingMakesNothingAndSucceeds) {
    UIApplication::shared().setIdleTimerDisabled(true);
    AppDelegate delegate;
    EXPECT_TRUE(delegate.didFinishLaunching(UIApplication::shared()));
    EXPECT_TRUE(made.empty());
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
}

// A change of the preset list kept while another program held its lock, and not written yet when the app ends (the
// lock let go just before the window closed): the app's end writes it.
TEST_F(AppDelegateTests, TheAppsEndWritesAChangeKeptForAnotherProgramsLock) {
    const auto shared = AppGroup::sharedContainer();
    FilePersistence::save(PresetsList::encode({SubhowlPreset::make("A"), SubhowlPreset::make("B")}), shared,
                          PresetsList::fileName);
    const auto list = PresetsList::make(std::make_shared<PresetsListStore>(shared));
    auto other = std::make_unique<FileLock>(PresetsListLock::lockFile(shared.url().fileSystemPath()), 0);
    ASSERT_TRUE(other->isLocked());
    auto working = list->sortedPresets();
    working[1]->setName("Renamed");
    ASSERT_TRUE(list->saveMerged(working, shared, PersistenceDirectory::documents(), 0).kept);
    other.reset();
    AppDelegate delegate;
    delegate.setPresetsList(list);
    delegate.willTerminate(UIApplication::shared());
    const auto stored = FilePersistence::retrieve(PresetsList::fileName, shared);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["name"], "Renamed") << "lost as the app ended";
    EXPECT_FALSE(list->hasUnsavedChange());
}

}  // namespace
