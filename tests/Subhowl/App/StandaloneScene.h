#pragma once

// The app's container (StandaloneParentController) on the instrument's storyboards, off-screen, with a device that
// writes down when the engine starts and stops it, and the lines and titles the app reports about its sound.

#include "AppSceneFixture.h"
#include "BuildTreePaths.h"
#include "RenderProbe.h"
#include "StandaloneParentController.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LoggingNullDevice : public NullAudioDevice {
public:
    using NullAudioDevice::NullAudioDevice;
    void start(RenderCallback callback) override {
        record("start");
        NullAudioDevice::start(std::move(callback));
    }
    void stop() override {
        record("stop");
        NullAudioDevice::stop();
    }
    // The calls since the last take, joined by blanks.
    std::string take() {
        std::lock_guard lock(mutex_);
        std::string joined;
        for (const auto& call : calls_) joined += (joined.empty() ? "" : " ") + call;
        calls_.clear();
        return joined;
    }

private:
    void record(const char* call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

class StandaloneScene : public AppSceneFixture {
protected:
    void SetUp() override {
        AppSceneFixture::SetUp();
        SubhowlStoryboards::registerParent([] { return std::make_shared<StandaloneParentController>(); },
                                           ParentScene::Deliverable::app);
        SubhowlStoryboards::registerIntro(ParentScene::Deliverable::app);
        useDeviceRate(44100);
    }

    // Engines made from now on play on a logging device of this rate.
    void useDeviceRate(double rate) {
        AudioDevice::setDefaultFactory([rate] {
            auto device = std::make_shared<LoggingNullDevice>(rate);
            device->setManualPumping(true);
            return device;
        });
    }
    std::shared_ptr<LoggingNullDevice> loggingDevice() {
        return std::dynamic_pointer_cast<LoggingNullDevice>(SXManager::engine()->device());
    }

    // The app's container, reporting into `reported`.
    std::shared_ptr<StandaloneParentController> launchApp() {
        return launch<StandaloneParentController>([this](StandaloneParentController& app) {
            app.setOutputReporter({[this](const std::string& line) { reported.push_back(line); },
                                   [this](const std::string& title) { reported.push_back("title: " + title); }});
        });
    }
    std::shared_ptr<StandaloneParentController> app() {
        return std::static_pointer_cast<StandaloneParentController>(container);
    }

    // The window drawn off-screen, also written as <build>/tests/<folder>/<name>.png for a person to look at.
    std::shared_ptr<UIImage> savePicture(const std::string& folder, const std::string& name) {
        auto image = RenderProbe::render(*window, 1);
        const auto path = std::filesystem::path(SX_TEST_BINARY_DIR) / folder;
        std::filesystem::create_directories(path);
        RenderProbe::writePNG(*image, (path / (name + ".png")).string());
        return image;
    }

    std::vector<std::string> reported;
};
