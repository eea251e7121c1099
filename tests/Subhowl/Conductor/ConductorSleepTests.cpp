// Going to sleep while a note sounds: the engine renders on a device of its own, and what it plays is heard through a
// tap on the instrument's last node.
#include "ConductorFixture.h"
#include "NullAudioDevice.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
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
    // Waits until `seconds` more are heard; all heard by then.
    std::vector<float> hearFor(double seconds) {
        const std::size_t from = heardSoFar().size();
        EXPECT_TRUE(waitFor([&] { return heardSoFar().size() > from + std::size_t(seconds * kRate); }));
        return heardSoFar();
    }
    // Sleeps, then the tap has handed over all the engine rendered: everything heard before the sleep.
    std::vector<float> sleep() {
        conductor->sleepIfNeeded();
        EXPECT_TRUE(conductor->isSleeping());
        EXPECT_FALSE(SXManager::engine()->isRunning());
        EXPECT_TRUE(waitFor([&] { return tapCaughtUp(); }));
        return heardSoFar();
    }
    void wake() {
        conductor->wakeIfNeeded();
        ASSERT_TRUE(SXManager::engine()->isRunning());
    }
    // A held note at a steady level, heard for a while. The tone of the test's waves is 65.4 Hz at note 36.
    void holdNote(uint8_t note = 36) {
        set(P::modDepth, 0);
        set(P::superSustainEnable, 1);
        conductor->subhowl()->core()->play(note, 127, 0, 0);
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
    const auto played = sleep();
    const auto steady = slice(played, played.size() - std::size_t(0.2 * kRate), std::size_t(0.1 * kRate));
    const std::size_t fadeFrames = std::size_t(0.03 * kRate);
    const auto end = slice(played, played.size() - fadeFrames, fadeFrames);
    ASSERT_GT(peak(steady), 0.05);
    EXPECT_LT(peak(slice(played, played.size() - 16, 16)), 0.01 * peak(steady)) << "the last it played";
    EXPECT_LT(largestSampleStep(end), 0.1 * peak(steady));

    ASSERT_NO_FATAL_FAILURE(wake());
    const auto woken = hearFor(0.2);
    EXPECT_NEAR(peak(slice(woken, woken.size() - 4800, 4800)) / peak(steady), 1.0, 0.02) << "the note at its level";
}

// Woken, the engine plays on from the silence it slept in: a note sounding then, held through the sleep or begun
// during its fade, glides up to its level over a few milliseconds, as the sleep glided down, with no step near its
// level (started at once, it jumps from nothing to wherever its wave stands). At 262 Hz the wave reaches its peak
// within the first millisecond and a half, so a start at full level shows there whatever phase the sleep left.
TEST_F(ConductorSleepTest, WakingOnTheDeviceThreadFadesInWhatSoundsThen) {
    using namespace SignalAnalysis;
    const auto& amplifier = conductor->subhowl()->masterAmplifier();
    for (const bool duringTheFade : {false, true}) {
        SCOPED_TRACE(duringTheFade ? "a note begun during the fade" : "a note held through the sleep");
        std::vector<float> asleep;
        if (duringTheFade) {
            set(P::modDepth, 0);
            set(P::superSustainEnable, 1);
            std::thread player([&] {
                EXPECT_TRUE(spinUntil([&] { return amplifier->gain() == 0; }));
                conductor->subhowl()->core()->play(60, 127, 0, 0);
            });
            asleep = sleep();
            player.join();
        } else {
            ASSERT_NO_FATAL_FAILURE(holdNote(60));
            asleep = sleep();
        }

        ASSERT_NO_FATAL_FAILURE(wake());
        const auto woken = hearFor(0.15);
        const std::size_t wokeAt = asleep.size();
        const double level = peak(slice(woken, woken.size() - 2400, 2400));
        ASSERT_GT(level, 0.05) << "the note once woken";
        // From the last sample before the sleep on, so that a step from it counts.
        const auto waking = slice(woken, wokeAt - 1, std::size_t(0.03 * kRate));
        const auto start = onset(slice(woken, wokeAt, woken.size() - wokeAt), 1e-4);
        ASSERT_TRUE(start) << "heard once woken";
        EXPECT_LT(largestSampleStep(waking), 0.1 * level) << "the largest step at the wake";
        EXPECT_LT(peak(slice(woken, wokeAt + *start, std::size_t(0.0015 * kRate))), 0.5 * level)
            << "its first millisecond and a half";
        conductor->endAllNotes(true);
        hearFor(0.05);
    }
}

// The glide up belongs to the waking: a note begun once the engine has played on for a moment starts as it did
// before the sleep, its first milliseconds as loud.
TEST_F(ConductorSleepTest, ANoteBegunAfterWakingOnTheDeviceThreadKeepsItsAttack) {
    using namespace SignalAnalysis;
    auto attackOfANote = [&] {
        const std::size_t from = heardSoFar().size();
        conductor->subhowl()->core()->play(60, 127, 0, 0);
        std::optional<std::size_t> start;
        EXPECT_TRUE(waitFor([&] {
            const auto now = heardSoFar();
            start = onset(slice(now, from, now.size() - from), 1e-4);
            return start && now.size() > from + *start + std::size_t(0.01 * kRate);
        }));
        const auto heard = heardSoFar();
        conductor->endAllNotes(true);
        hearFor(0.05);
        return start ? rms(slice(heard, from + *start, std::size_t(0.005 * kRate))) : 0.0;
    };
    const double before = attackOfANote();
    ASSERT_GT(before, 0.01);
    sleep();
    ASSERT_NO_FATAL_FAILURE(wake());
    hearFor(0.05);
    EXPECT_NEAR(attackOfANote() / before, 1.0, 0.05) << "the level of its first 5 ms, to that of one before the sleep";
}

}  // namespace
