// Going to sleep while a note sounds: the engine renders on a device of its own, and what it plays is heard through a
// tap on the instrument's last node.
#include "ConductorFixture.h"
#include "NullAudioDevice.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using P = BaseParameter;

class ConductorSleepTest : public ConductorFixture {
protected:
    static constexpr double kRate = 48000;

    void SetUp() override {
        ConductorFixture::SetUp();
        // A device that renders on its own thread, at its own pace, as the app's does.
        conductor.reset();
        AudioDevice::setDefaultFactory([] { return std::make_shared<NullAudioDevice>(kRate, 256); });
        SXManager::resetForTesting();
        SXSettings::setSampleRate(kRate);
        conductor = Conductor::make();
        conductor->setPresetsList(std::make_shared<PresetsList>(nullptr));
        SXManager::setOutput(conductor->subhowl()->finalDCBlock());
        SXManager::start();
        last()->installTapOnBus(0, 64, std::nullopt, [this](std::shared_ptr<AVAudioPCMBuffer> buffer, auto) {
            std::lock_guard lock(heardMutex);
            const float* left = buffer->floatChannelData()[0];
            heard.insert(heard.end(), left, left + buffer->frameLength());
        });
    }
    void TearDown() override {
        last()->removeTapOnBus(0);
        ConductorFixture::TearDown();
    }

    std::shared_ptr<AVAudioNode> last() const { return conductor->subhowl()->finalDCBlock()->avAudioNode(); }
    std::vector<float> heardSoFar() {
        std::lock_guard lock(heardMutex);
        return heard;
    }
    // Whether the tap has handed over everything the engine rendered.
    bool tapCaughtUp() const {
        const auto tap = last()->tapOnBus(0);
        return tap && tap->waitingFrames() == 0;
    }
    // A held note at a steady level, heard for a while.
    void holdNote() {
        set(P::modDepth, 0);
        set(P::superSustainEnable, 1);
        conductor->subhowl()->core()->play(36, 127, 0, 0);
        const std::size_t from = heardSoFar().size();
        ASSERT_TRUE(waitFor([&] {
            const auto now = heardSoFar();
            return now.size() > from + std::size_t(0.2 * kRate) &&
                   SignalAnalysis::peak(SignalAnalysis::slice(now, now.size() - 4800, 4800)) > 0.05;
        }));
    }

    std::mutex heardMutex;
    std::vector<float> heard;
};

// The output glides to silence over a few milliseconds before the engine stops: the last it plays is silence, and on
// its way there no sample moves far from the one before (a cut in one step moves as far as the note's peak). Woken,
// the note sounds as before.
TEST_F(ConductorSleepTest, TheSoundFadesOutOnTheDeviceThreadBeforeTheEngineStopsAndComesBackOnWaking) {
    using namespace SignalAnalysis;
    ASSERT_NO_FATAL_FAILURE(holdNote());
    conductor->sleepIfNeeded();
    ASSERT_TRUE(conductor->isSleeping());
    ASSERT_FALSE(SXManager::engine()->isRunning());
    ASSERT_TRUE(waitFor([&] { return tapCaughtUp(); }));
    const auto played = heardSoFar();
    const auto steady = slice(played, played.size() - std::size_t(0.2 * kRate), std::size_t(0.1 * kRate));
    const std::size_t fadeFrames = std::size_t(0.03 * kRate);
    const auto end = slice(played, played.size() - fadeFrames, fadeFrames);
    ASSERT_GT(peak(steady), 0.05);
    EXPECT_LT(peak(slice(played, played.size() - 16, 16)), 0.01 * peak(steady)) << "the last it played";
    EXPECT_LT(largestSampleStep(end), 0.1 * peak(steady));

    conductor->wakeIfNeeded();
    ASSERT_TRUE(SXManager::engine()->isRunning());
    const std::size_t from = heardSoFar().size();
    ASSERT_TRUE(waitFor([&] { return heardSoFar().size() > from + std::size_t(0.2 * kRate); }));
    const auto woken = heardSoFar();
    EXPECT_NEAR(peak(slice(woken, woken.size() - 4800, 4800)) / peak(steady), 1.0, 0.02) << "the note at its level";
}

}  // namespace
