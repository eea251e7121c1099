#pragma once

// The main container on the instrument's own storyboards, off-screen: a fresh engine on a null device (see
// SonorixEngineFixture), the files of a temporary home, three short tuned waves as the assets bundle, the
// build's images, a main queue on a manual clock starting at 0, and the pad's 1024 x 768 screen. Panels can be
// replaced by recording ones.

#include "AppGroup.h"
#include "Conductor.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "LocalNotificationCenter.h"
#include "MainController.h"
#include "MoreController.h"
#include "ParentController.h"
#include "PresetsController.h"
#include "PresetsList.h"
#include "SXMIDI.h"
#include "SonorixEngineFixture.h"
#include "BuildTreeBundles.h"
#include "SubhowlStoryboards.h"
#include "TunedWaveBundle.h"
#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIDevice.h"
#include "UIDeviceModelName.h"
#include "UIImage.h"
#include "UIResponder.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIViewAnimator.h"
#include "UIWindow.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// The presets panel, telling what the container asked of it.
class RecordingPresetsController : public PresetsController {
public:
    void nextPreset() override { calls.push_back("next"); }
    void previousPreset() override { calls.push_back("previous"); }
    void mergeResourcePresets(const std::vector<std::string>& names) override {
        std::string text = "merge";
        for (const auto& name : names) text += " " + name;
        calls.push_back(text);
    }
    std::vector<std::string> calls;
};

class AppSceneFixture : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        DispatchQueue::main().removeAll();
        UIViewAnimator::shared().resetForTesting();
        if (auto* first = UIResponder::currentFirstResponder()) first->forceResign();
        static std::atomic<int> serial{0};
        home = std::filesystem::temp_directory_path() /
               ("app-scene-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(home);
        FileManager::defaultManager().setRootForTesting(home);
        FileManager::defaultManager().setSharedContainersAvailable(true);
        bundle = std::make_unique<TunedWaveBundle>(std::vector<TunedWaveBundle::Tone>{
            {"Sub A NOTE 36.wav", 65.40639, 1.0}, {"Sub B NOTE 36.wav", 65.40639, 1.0},
            {"Sub C NOTE 36.wav", 65.40639, 1.0}});
        UIImage::setResourceFolder(BuildTreeBundles::resourcesDirectory().string());
        UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::pad);
        UIScreen::main().setBounds({0, 0, 1024, 768});
        SubhowlStoryboards::registerAll();
        UIStoryboard::registerScene("PresetsPanel", "PresetsController",
                                    [] { return std::make_shared<RecordingPresetsController>(); });
        UIStoryboard::registerScene("PresetsPanel", "iPhonePresetsController",
                                    [] { return std::make_shared<RecordingPresetsController>(); });
        presets = std::make_shared<PresetsList>(nullptr);
    }

    void TearDown() override {
        SXManager::midi()->clearListeners();
        if (container && container->conductor()) container->conductor()->audioQueue()->sync([] {});
        DispatchQueue::main().removeAll();
        if (auto* first = UIResponder::currentFirstResponder()) first->forceResign();
        UIApplication::shared().setKeyWindow(nullptr);
        window.reset();
        container.reset();
        bundle.reset();
        Bundle::unregisterAll();
        UIDeviceModelName::setMachineFieldForTesting(std::nullopt);
        UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::pad);
        UIScreen::main().setBounds({0, 0, 1024, 768});
        UIImage::setResourceFolder("");
        FileManager::defaultManager().setSharedContainersAvailable(true);
        FilePersistence::setBeforeRenameForTesting(nullptr);
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        SonorixEngineFixture::TearDown();
    }

    // The "Parent" storyboard's container for the device's idiom, made the root of a visible window of the
    // screen's size: its view loads and it appears.
    template <typename Container = ParentController>
    std::shared_ptr<Container> launch(const std::function<void(Container&)>& beforeLoading = nullptr) {
        const bool phone = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone;
        auto storyboard = UIStoryboard::make("Parent");
        auto made = phone ? storyboard->instantiateViewController("iPhoneParentController")
                          : storyboard->instantiateInitialViewController();
        auto typed = std::dynamic_pointer_cast<Container>(made);
        EXPECT_NE(typed, nullptr);
        container = typed;
        container->setPresetsList(presets);
        if (beforeLoading && typed) beforeLoading(*typed);
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        window->setRootViewController(container);
        window->makeKeyAndVisible();
        return typed;
    }

    // The waves this build generated in place of the three short ones: the bank the program plays.
    void useTheBuildsWaves() {
        bundle.reset();
        BuildTreeBundles::registerAssets();
    }

    RecordingPresetsController& presetsPanel() {
        return dynamic_cast<RecordingPresetsController&>(*container->presetsController());
    }

    static void writeSettings(const nlohmann::json& settings) {
        FilePersistence::save(settings, AppGroup::sharedContainer(), AppSetting::fileName);
    }
    static nlohmann::json savedSettings(const PersistenceDirectory& where = AppGroup::sharedContainer()) {
        return FilePersistence::retrieve(AppSetting::fileName, where);
    }
    static bool settingsSaved(const PersistenceDirectory& where) {
        return FilePersistence::exists(AppSetting::fileName, where);
    }

    // From now until the test ends, every write of the named file fails as the system fails it with `error`
    // (EROFS: a read-only folder, ENOSPC: a full disk); the file stays as it was.
    static void failWrites(const std::string& fileName, int error) {
        FilePersistence::setBeforeRenameForTesting([fileName, error](const std::filesystem::path& temporary) {
            if (temporary.filename().string().starts_with("." + fileName + "."))
                throw std::system_error(error, std::generic_category());
        });
    }
    // Makes the change with the named file's writes failing so; the alert on top afterwards, or none.
    std::shared_ptr<UIAlertController> alertAfterFailedWrites(const std::string& fileName, int error,
                                                              const std::function<void()>& change) {
        failWrites(fileName, error);
        testing::internal::CaptureStdout();  // "error saving"
        change();
        drain();
        testing::internal::GetCapturedStdout();
        return alertOnTop();
    }
    // The alert on top of what the window shows, or none.
    std::shared_ptr<UIAlertController> alertOnTop() const {
        auto top = window ? window->rootViewController() : nullptr;
        while (top && top->presentedViewController()) top = top->presentedViewController();
        return std::dynamic_pointer_cast<UIAlertController>(top);
    }
    // Takes the alert on top, which must have this title; its message.
    std::string toldUnder(const std::string& title) {
        auto alert = alertOnTop();
        if (!alert) return "no alert";
        EXPECT_EQ(alert->alertTitle(), title);
        const auto message = alert->message().value_or("");
        alert->performAction("OK");
        drain();
        return message;
    }

    void advance(double seconds) { DispatchQueue::main().advanceClock(seconds); }
    void drain() { DispatchQueue::main().drain(); }

    DispatchTestClock clock{DispatchTime{0}};
    std::filesystem::path home;
    std::unique_ptr<TunedWaveBundle> bundle;
    std::shared_ptr<PresetsList> presets;
    std::shared_ptr<ParentController> container;
    std::shared_ptr<UIWindow> window;
};
