/*
 * Drives the app delegate by hand through launching, being asked to end and ending, then looks at
 * the window's root, the alert on top and the preset list stored in the shared container. The
 * fixture registers scene factories that note which container was made and give it the current
 * list. A second FileLock on the list's lock file plays the other program: while it is held, a
 * save is kept instead of written. The application, device and MIDI objects are shared between
 * tests, so what a test changes in them has to be put back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AppDelegate.h"
#include "AppGroup.h"
#include "FileLock.h"
#include "KeptChangesNotice.h"
#include "PresetsListKeptChange.h"
#include "WaitFor.h"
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
                // The closure holds a pointer to a string literal, which outlives the loop, so the
                // name is still valid when a test launches.
                made.push_back(identifier);
                auto controller = std::make_shared<StandaloneParentController>();
                // Read when the scene is made, not when it is registered: a test that assigns
                // presets before didFinishLaunching gets its own list in the container.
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
        // Here the delegate made the root, so it is handed to container before the base class
        // tears down. With no window, or a root of another type, container stays as it was.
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
    // The unspecified idiom is the fallback case: it must give the same container as the pad.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        made.clear();
        UIDevice::current().setUserInterfaceIdiom(c.idiom);
        // Set to true first, so that the false expected after launching shows that launching
        // itself turned it off.
        UIApplication::shared().setIdleTimerDisabled(true);
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        AppDelegate delegate;
        delegate.setWindow(window);
        EXPECT_TRUE(delegate.didFinishLaunching(UIApplication::shared()));
        // Comparing the whole vector also catches a second container: made was emptied for this
        // round, so it must hold exactly one name.
        EXPECT_EQ(made, std::vector<std::string>{c.scene});
        EXPECT_NE(std::dynamic_pointer_cast<StandaloneParentController>(window->rootViewController()), nullptr);
        EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
        SXManager::midi()->clearListeners();
        window.reset();
    }
}

// The idle timer must be turned off even on this path, where no scene is made.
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
    // The save meets the held lock, so it reports the change as kept and the stored file still has
    // the old name, B.
    ASSERT_TRUE(list->saveMerged(working, shared, PersistenceDirectory::documents(), 0).kept);
    // The lock has to be free before willTerminate: while it is held, the end puts the change in a
    // file beside the list instead, as the quitNow round below shows.
    other.reset();
    AppDelegate delegate;
    delegate.setPresetsList(list);
    delegate.willTerminate(UIApplication::shared());
    const auto stored = FilePersistence::retrieve(PresetsList::fileName, shared);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]["name"], "Renamed") << "lost as the app ended";
    EXPECT_FALSE(list->hasUnsavedChange());
}

// The list an app starts from, whose presets keep their uids from one read to the next, as saved lists do: A, B, C.
std::shared_ptr<PresetsList> storedABC() {
    auto list = nlohmann::json::array();
    // The size is read before the push, so A, B and C get positions 0, 1 and 2, with uids UA, UB
    // and UC.
    for (const char* name : {"A", "B", "C"})
        list.push_back({{"uid", std::string("U") + name}, {"name", name}, {"position", list.size()}});
    FilePersistence::save(list, AppGroup::sharedContainer(), PresetsList::fileName);
    return PresetsList::make(std::make_shared<PresetsListStore>(AppGroup::sharedContainer()));
}

// Reads the names from the stored file, in file order, so a change that is only held in memory
// doesn't show up.
std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const auto& preset : FilePersistence::retrieve(PresetsList::fileName, AppGroup::sharedContainer()))
        names.push_back(preset["name"]);
    return names;
}

// Asked to end (its window closed, Ctrl-C) while a change of the list waits for another program, the app says so in
// its window and stays, answering: it ends by itself once the change is written, or at once when told to, the change
// then kept in a file beside the list; asked again, it ends. With nothing waiting, it ends at once.
TEST_F(AppDelegateTests, AnEndAskedForWhileAChangeWaitsIsSaidInTheWindowFirst) {
    const auto shared = AppGroup::sharedContainer();
    const auto lockFile = PresetsListLock::lockFile(shared.url().fileSystemPath());
    // The three ways out of the wait. The trace prints them as 0, 1 and 2.
    enum class Then { written, quitNow, askedAgain };
    for (const Then then : {Then::written, Then::quitNow, Then::askedAgain}) {
        SCOPED_TRACE(int(then));
        // Each round stores A, B, C afresh, because the written round leaves "Renamed" in the
        // file.
        presets = storedABC();
        UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::pad);
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        auto delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(window);
        delegate->setPresetsList(presets);
        ASSERT_TRUE(delegate->didFinishLaunching(UIApplication::shared()));
        window->makeKeyAndVisible();
        drain();
        // Asked before any change waits, so the refusal further down can only come from the kept
        // change.
        EXPECT_TRUE(delegate->shouldTerminate(UIApplication::shared())) << "nothing waits, yet the app stays";

        auto other = std::make_unique<FileLock>(lockFile, 0);
        auto working = presets->sortedPresets();
        working[1]->setName("Renamed");
        ASSERT_TRUE(presets->saveMerged(working, shared, PersistenceDirectory::documents(), 0).kept);
        EXPECT_FALSE(delegate->shouldTerminate(UIApplication::shared())) << "ended while the change waits";
        auto alert = alertOnTop();
        ASSERT_NE(alert, nullptr) << "the window says nothing";
        EXPECT_EQ(alert->alertTitle(), AppDelegate::changeWaitsTitle);
        // Refusing to end must not itself leave a request to terminate. That comes later, from the
        // finished write or from the alert's button.
        EXPECT_FALSE(UIApplication::shared().isTerminateRequested());
        switch (then) {
            case Then::written:
                // Letting the lock go is all the test does here. The write and the request to
                // terminate must follow without another call to the delegate, so the loop drains
                // until the request appears.
                other.reset();
                EXPECT_TRUE(waitFor([&] {
                    drain();
                    return UIApplication::shared().isTerminateRequested();
                })) << "not ended once the change was written";
                EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "Renamed", "C"}));
                break;
            case Then::quitNow:
                // The other lock is still held at this point, so the app asks to end with the
                // change unwritten.
                alert->performAction(AppDelegate::quitNowTitle);
                drain();
                EXPECT_TRUE(UIApplication::shared().isTerminateRequested());
                break;
            case Then::askedAgain:
                // Choosing to wait closes the alert without ending. The next shouldTerminate then
                // agrees, though the change still waits.
                alert->performAction(AppDelegate::waitTitle);
                drain();
                EXPECT_FALSE(UIApplication::shared().isTerminateRequested());
                EXPECT_TRUE(delegate->shouldTerminate(UIApplication::shared()));
                break;
        }
        UIApplication::shared().clearTerminateRequest();
        testing::internal::CaptureStderr();
        // The test calls this itself, as nothing here acts on the request. In the quitNow and
        // askedAgain rounds the lock is still held, so the change goes to one file, and stderr
        // must name its path. In the written round nothing is left to keep.
        delegate->willTerminate(UIApplication::shared());
        const auto said = testing::internal::GetCapturedStderr();
        const auto kept = PresetsListKeptChange::found(shared.url().fileSystemPath());
        EXPECT_EQ(kept.size(), then == Then::written ? 0u : 1u) << said;
        if (!kept.empty()) {
            EXPECT_NE(said.find(kept[0].string()), std::string::npos) << said;
        }
        // A kept file left behind would be picked up by the next round's launch, as the test below
        // shows, and rename B before that round begins.
        for (const auto& file : kept) std::filesystem::remove(file);
        other.reset();
        // An alert may still be up, depending on the round. It is dismissed with the wait action,
        // which doesn't ask to terminate.
        if (auto shown = alertOnTop()) shown->performAction(AppDelegate::waitTitle);
        SXManager::midi()->clearListeners();
        delegate.reset();
        window.reset();
        drain();
        // Cleared again after the drain, so that a request raised while the round was winding down
        // can't count for the next one.
        UIApplication::shared().clearTerminateRequest();
    }
}

// A change an earlier run kept in a file beside the list (another program held the list as it ended) is written as
// the next app starts, with nothing waiting on its thread, and its window says so: what was saved, and the change of
// a preset deleted since, which is not applied.
TEST_F(AppDelegateTests, TheNextAppWritesAChangeKeptInAFileAndSaysSoInItsWindow) {
    presets = storedABC();
    const auto folder = AppGroup::sharedContainer().url().fileSystemPath();
    {
        // The earlier run's list: X was there, and is deleted since.
        auto earlier =
            SubhowlPreset::presetsFromArray(FilePersistence::retrieve(PresetsList::fileName, AppGroup::sharedContainer()));
        earlier.push_back(SubhowlPreset::make("X"));
        // The image must be taken before the edits, since the kept change is the difference from
        // it: B's new name and X's new text. X is in the base but not in the stored list, which
        // makes it look deleted since.
        const auto base = PresetsListImage::of(earlier);
        earlier[1]->setName("Renamed");
        earlier[3]->setInfoText("changed after it was deleted elsewhere");
        PresetsListKeptChange::keep(folder, base, earlier);
    }
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::pad);
    window = std::make_shared<UIWindow>(UIScreen::main().bounds());
    AppDelegate delegate;
    delegate.setWindow(window);
    delegate.setPresetsList(presets);
    ASSERT_TRUE(delegate.didFinishLaunching(UIApplication::shared()));
    window->makeKeyAndVisible();
    std::shared_ptr<UIAlertController> alert;
    // The notice doesn't have to be up when didFinishLaunching returns, so the loop drains and
    // looks again until the top alert has the expected title.
    EXPECT_TRUE(waitFor([&] {
        drain();
        alert = alertOnTop();
        return alert && alert->alertTitle() == KeptChangesNotice::notAppliedTitle;
    })) << "the window does not say so";
    // B's rename is applied although X's change can't be, and X is not brought back.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"A", "Renamed", "C"}));
    // The file must be gone even though part of its change was not applied, or each later start
    // would find it again.
    EXPECT_TRUE(PresetsListKeptChange::found(folder).empty());
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(alert->message()->find("saved now"), std::string::npos) << *alert->message();
    // One alert carries both messages: what was saved, and the preset left out, named in curly
    // quotes.
    EXPECT_NE(alert->message()->find("\u201cX\u201d"), std::string::npos) << *alert->message();
    alert->performAction("OK");
    SXManager::midi()->clearListeners();
    window.reset();
    drain();
}

}  // namespace
