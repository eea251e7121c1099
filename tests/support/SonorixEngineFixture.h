#pragma once

// A fresh engine manager per test: default settings, a fresh audio session, an active application,
// engines on null devices that render only when pumped, captured log lines, and a home of the test's own (what an
// instance or the app reads and writes there: the user's settings, learned controllers and presets).

#include "AVAudioEngine.h"
#include "AVAudioSession.h"
#include "Bundle.h"
#include "DispatchQueue.h"
#include "NullAudioDevice.h"
#include "OSLog.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "TemporaryHome.h"
#include "UIApplicationState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class SonorixEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SXSettings::restoreDefaults();
        AVAudioSession::sharedInstance()->resetForTesting();
        UIApplicationStateProvider::setApplicationState(UIApplicationState::active);
        Bundle::setMain(std::make_shared<Bundle>(".", nlohmann::json::object()));
        AudioDevice::setDefaultFactory([] {
            auto device = std::make_shared<NullAudioDevice>();
            device->setManualPumping(true);
            return device;
        });
        SXManager::resetForTesting();
        DispatchQueue::main().drain();
        capture.clear();
    }

    void TearDown() override {
        SXManager::resetForTesting();
        DispatchQueue::main().drain();
        AudioDevice::setDefaultFactory(nullptr);
        Bundle::setMain(nullptr);
        SXSettings::restoreDefaults();
    }

    static std::shared_ptr<NullAudioDevice> device() {
        return std::dynamic_pointer_cast<NullAudioDevice>(SXManager::engine()->device());
    }
    static std::shared_ptr<AVAudioSession> session() { return AVAudioSession::sharedInstance(); }

    // Whether a captured line contains the text.
    bool logged(const std::string& text) const {
        auto entries = capture.entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const OSLogEntry& e) { return e.text.find(text) != std::string::npos; });
    }
    std::vector<std::string> loggedLines() const {
        std::vector<std::string> lines;
        for (auto& e : capture.entries()) lines.push_back(e.text);
        return lines;
    }

    TemporaryHome engineHome{"engine-fixture"};  // first: it outlives whatever the test keeps in the fixture
    OSLogCapture capture;
};
