// The engine manager on a JACK device made while no server runs (silent at 44100 Hz), joining the first server
// started under its name (48000 Hz): with the configuration handling on it restarts there at the server's rate,
// every unit with it; with the handling off it keeps its rate.
#include <gtest/gtest.h>

#include "AVAudioUnit.h"
#include "DispatchQueue.h"
#include "JackAudioDevice.h"
#include "JackTestServer.h"
#include "NotificationCenter.h"
#include "SXMixer.h"
#include "SXSequencerTrack.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestAudioUnits.h"
#include "TestSineSource.h"
#include "WaitFor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class SXManagerLateJoinTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        named.emplace(suffix() + "-" + std::to_string(getpid()));
        AudioDevice::setDefaultFactory([] { return JackAudioDevice::makeOnSharedClient(); });
        SXManager::resetForTesting();
    }
    // The engine and its device go before the server does.
    void TearDown() override {
        SonorixEngineFixture::TearDown();
        server.reset();
        named.reset();
    }

    // The test's name, with "-" for the "/" of a parameterised one.
    static std::string suffix() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }

    // Starts the server the manager's device waits for; true once the engine told of the change and the manager
    // handled it (its handler was queued before this test's observer heard of it).
    bool startServer() {
        std::atomic<bool> changed{false};
        auto& center = NotificationCenter::defaultCenter();
        const auto token = center.addObserver(AVAudioEngineConfigurationChangeNotification, nullptr,
                                              [&](const Notification&) { changed = true; });
        server.emplace(suffix());
        const bool joined = server->connect("watcher") && waitFor([&] { return changed.load(); });
        center.removeObserver(token);
        DispatchQueue::main().drain();
        return joined && SXManager::engine()->device()->sampleRate() == 48000;
    }

    // Waits, draining the main queue where the manager handles the change, until the engine plays again.
    static bool engineRestarted() {
        return waitFor([] {
            DispatchQueue::main().drain();
            return SXManager::engine()->isRunning();
        });
    }

    // A tone of 1000 Hz as the graph's output, and what a tap on the final mixer hears of it.
    void playTone() {
        SXManager::setOutput(makeTestSineSource(0.5f, 1000));
        SXManager::finalMixer()->avAudioNode()->installTapOnBus(
            0, 4096, std::nullopt, [this](std::shared_ptr<AVAudioPCMBuffer> buffer, std::shared_ptr<AVAudioTime>) {
                std::lock_guard lock(heardMutex);
                const float* left = buffer->floatChannelData()[0];
                heard.insert(heard.end(), left, left + buffer->frameLength());
            });
    }
    // The tone's frequency in the next second or so the tap hears. The final mixer feeds the output node, so it
    // renders on the device's clock, whatever rate its format was left at.
    double heardFrequency() {
        {
            std::lock_guard lock(heardMutex);
            heard.clear();
        }
        std::vector<float> samples;
        const bool full = waitFor([&] {
            std::lock_guard lock(heardMutex);
            if (heard.size() < 48000) return false;
            samples = heard;
            return true;
        });
        if (!full) ADD_FAILURE() << "the tap heard less than a second of the tone";
        const double rate = SXManager::engine()->device()->sampleRate();
        return samples.empty() ? 0 : SignalAnalysis::dominantFrequency(samples, rate, 100, 5000);
    }

    std::optional<JackServerNamed> named;
    std::optional<JackTestServer> server;
    std::mutex heardMutex;
    std::vector<float> heard;  // under heardMutex
};

// Made at 44100 Hz before the join, the sequencer's unit plays its beats at the rate its unit is allocated at after
// the engine moved to the server's: one note a beat at 120 BPM comes every 24000 frames.
TEST_F(SXManagerLateJoinTest, ASequencerMadeBeforeTheJoinKeepsItsTempo) {
    TestAudioUnits::registerAll();
    std::shared_ptr<AVAudioUnit> unit;
    AVAudioUnit::instantiate(TestAudioUnits::recorderDescription(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { unit = u; });
    const auto recorder = std::dynamic_pointer_cast<TestAudioUnits::RecorderUnit>(unit->auAudioUnit());
    const auto target = std::make_shared<SXNode>(unit, false);
    auto track = SXSequencerTrack::make(target);
    track->setLength(1);
    track->add(60, 100, 0, 0, 0.5);
    SXManager::setOutput(target);
    SXManager::start();
    ASSERT_EQ(SXManager::engine()->device()->sampleRate(), 44100);

    ASSERT_TRUE(startServer()) << "the device did not join the server";
    ASSERT_TRUE(engineRestarted());
    track->play();
    std::vector<int64_t> noteOns;
    EXPECT_TRUE(waitFor([&] {
        noteOns.clear();
        for (const auto& r : recorder->records())
            if (r.type == AURenderEventType::MIDI && (r.data[0] & 0xf0) == 0x90) noteOns.push_back(r.sampleTime);
        return noteOns.size() >= 4;
    })) << "the notes were not played";
    for (std::size_t i = 1; i < noteOns.size(); ++i) EXPECT_EQ(noteOns[i] - noteOns[i - 1], 24000) << "note " << i;
}

// Every connection moves to the server's rate with the nodes at its ends: a mixer then takes its inputs as they
// are, and a tone keeps its pitch.
TEST_F(SXManagerLateJoinTest, TheGraphMovesToTheServersRateWithItsConnections) {
    playTone();
    SXManager::start();
    const auto tone = SXManager::output();
    EXPECT_NEAR(heardFrequency(), 1000, 5) << "on the waiting device";

    ASSERT_TRUE(startServer()) << "the device did not join the server";
    ASSERT_TRUE(engineRestarted());
    EXPECT_EQ(SXManager::deviceSampleRate(), 48000);
    EXPECT_EQ(SXSettings::sampleRate(), 48000);
    EXPECT_EQ(tone->avAudioNode()->outputFormat(0).sampleRate(), 48000);
    EXPECT_EQ(SXManager::finalMixer()->avAudioNode()->inputFormat(0).sampleRate(), 48000);
    EXPECT_EQ(SXManager::engine()->outputNode()->inputFormat(0).sampleRate(), 48000);
    EXPECT_NEAR(heardFrequency(), 1000, 5) << "on the server";
}

// With the configuration handling off the manager does not restart the engine for the change, and nothing follows
// the server's rate: the shared rate stays, and the graph, started again by its client, plays at its own rate,
// converted on the way out, its tone at its pitch.
TEST_F(SXManagerLateJoinTest, WithTheConfigurationHandlingOffTheRatesStay) {
    SXSettings::setEnableCategoryChangeHandling(false);
    playTone();
    SXManager::start();
    const auto tone = SXManager::output();

    ASSERT_TRUE(startServer()) << "the device did not join the server";
    EXPECT_FALSE(SXManager::engine()->isRunning());
    EXPECT_EQ(SXManager::deviceSampleRate(), 44100);
    EXPECT_EQ(SXSettings::sampleRate(), 44100);

    SXManager::start();
    EXPECT_EQ(tone->avAudioNode()->outputFormat(0).sampleRate(), 44100);
    EXPECT_EQ(SXManager::engine()->outputNode()->inputFormat(0).sampleRate(), 44100);
    EXPECT_NEAR(heardFrequency(), 1000, 5);
}

// A server that comes while the engine is stopped on purpose (never started yet, stopped as an app stops it to
// sleep, or left stopped by a change the manager would not restart it for while the application was away) is
// followed at the next start: the graph plays at the server's rate, its tone at its pitch, nothing converted.
struct StoppedOnPurpose {
    const char* name;
    std::function<void()> beforeTheServer;
};

class SXManagerLateJoinWhileStopped : public SXManagerLateJoinTest,
                                      public ::testing::WithParamInterface<StoppedOnPurpose> {};

TEST_P(SXManagerLateJoinWhileStopped, TheNextStartPlaysAtTheServersRate) {
    playTone();
    const auto tone = SXManager::output();
    GetParam().beforeTheServer();
    ASSERT_TRUE(startServer()) << "the device did not join the server";
    EXPECT_FALSE(SXManager::engine()->isRunning());
    UIApplicationStateProvider::setApplicationState(UIApplicationState::active);

    SXManager::start();
    EXPECT_EQ(SXManager::deviceSampleRate(), 48000);
    EXPECT_EQ(SXSettings::sampleRate(), 48000);
    EXPECT_EQ(tone->avAudioNode()->outputFormat(0).sampleRate(), 48000);
    EXPECT_EQ(SXManager::engine()->outputNode()->inputFormat(0).sampleRate(), 48000);
    EXPECT_NEAR(heardFrequency(), 1000, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Stopped, SXManagerLateJoinWhileStopped,
    ::testing::Values(StoppedOnPurpose{"NeverStarted", [] {}},
                      StoppedOnPurpose{"StoppedToSleep",
                                       [] {
                                           SXManager::start();
                                           SXManager::stop();
                                       }},
                      StoppedOnPurpose{"ApplicationAway",
                                       [] {
                                           SXManager::start();
                                           UIApplicationStateProvider::setApplicationState(
                                               UIApplicationState::background);
                                       }}),
    [](const ::testing::TestParamInfo<StoppedOnPurpose>& info) { return std::string(info.param.name); });

}  // namespace
