#include "OSLog.h"
#include "SXSettings.h"
#include "WaitFor.h"
#include "WaveTableRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class SXWaveTableAudioUnitTest : public ::testing::Test {
protected:
    void SetUp() override { SXSettings::restoreDefaults(); }
    void TearDown() override { SXSettings::restoreDefaults(); }
};

std::vector<float> sliceCopy(const std::vector<float>& v, std::size_t from, std::size_t count) {
    return {v.begin() + long(from), v.begin() + long(from + count)};
}

bool silent(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

// Played frames on the ramp table read as their own indices; the frame after the last played one is the first
// silent one, and the completion handler runs exactly in it.
TEST_F(SXWaveTableAudioUnitTest, PlaysFromTheStartBoundToTheEndBoundThenCompletesInTheNextSilentFrame) {
    struct Case {
        const char* what;
        float startPoint, endPoint;
        double rate;
        float first;
        int step;
        std::size_t played;
    };
    const Case cases[] = {
        {"forward", 100, 1000, 1, 100, 1, 900},                  // 100 ... 999
        {"backward by the rate", 100, 1000, -1, 1000, -1, 900},  // 1000 ... 101
        {"reversed by the points", 1000, 100, 1, 1000, -1, 902}, // 1000 ... 99: the test looks at position + rate
    };
    for (const auto& c : cases) {
        WaveTableRig rig;
        rig.unit->setStartPoint(c.startPoint);
        rig.unit->setEndPoint(c.endPoint);
        rig.unit->setRate(c.rate);
        rig.unit->start();
        const auto played = rig.left(uint32_t(c.played));
        EXPECT_EQ(played, rampFrom(c.first, c.step, c.played)) << c.what;
        EXPECT_EQ(rig.completions, 0) << c.what;
        EXPECT_TRUE(rig.unit->isPlaying()) << c.what;
        const auto after = rig.render(300);
        EXPECT_EQ(rig.completions, 1) << c.what;
        EXPECT_TRUE(silent(after[0]) && silent(after[1])) << c.what;
        EXPECT_FALSE(rig.unit->isPlaying()) << c.what;
    }
}

TEST_F(SXWaveTableAudioUnitTest, RateZeroHoldsFrameZeroAndEndsAtOnceAnywhereElse) {
    WaveTableRig rig;
    rig.unit->setStartPoint(500);
    rig.unit->setEndPoint(1000);
    rig.unit->setRate(0);
    rig.unit->start();
    EXPECT_TRUE(silent(rig.left(2048)));  // frame 0 holds the value 0
    EXPECT_TRUE(rig.unit->isPlaying());
    EXPECT_EQ(rig.completions, 0);
    EXPECT_EQ(rig.unit->position(), 0.0f);

    rig.unit->setRate(1);
    rig.unit->start();
    EXPECT_EQ(rig.left(10), rampFrom(500, 1, 10));
    rig.unit->setRate(0);  // position 510 lies beyond the bounds 0 ... 0
    EXPECT_TRUE(silent(rig.left(10)));
    EXPECT_EQ(rig.completions, 1);
    EXPECT_FALSE(rig.unit->isPlaying());
    EXPECT_EQ(rig.unit->position(), 0.0f);
}

TEST_F(SXWaveTableAudioUnitTest, LoopsBetweenTheLoopPointsWithOneCallbackPerWrapOnceTheEndIsPassed) {
    WaveTableRig rig;
    rig.unit->setStartPoint(0);
    rig.unit->setEndPoint(1000);
    rig.unit->setLoopStartPoint(200);
    rig.unit->setLoopEndPoint(800);
    rig.unit->setLoop(true);
    rig.unit->start();
    EXPECT_EQ(rig.left(1000), rampFrom(0, 1, 1000));
    EXPECT_EQ(rig.loops, 0);
    // The first loop frame already wraps (next still lies past the loop end) and calls back.
    EXPECT_EQ(rig.left(1), rampFrom(200, 1, 1));
    EXPECT_EQ(rig.loops, 1);
    const auto loop = rig.left(599 + 3 * 600);
    EXPECT_EQ(sliceCopy(loop, 0, 599), rampFrom(201, 1, 599));
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(sliceCopy(loop, 599 + 600 * std::size_t(pass), 600), rampFrom(200, 1, 600)) << pass;
    EXPECT_EQ(rig.loops, 4);
    EXPECT_EQ(rig.completions, 0);
    EXPECT_TRUE(rig.unit->isPlaying());
}

TEST_F(SXWaveTableAudioUnitTest, EqualLoopPointsHoldThatFrameAndCallBackEveryFrame) {
    WaveTableRig rig;
    rig.unit->setStartPoint(0);
    rig.unit->setEndPoint(100);
    rig.unit->setLoopStartPoint(50);
    rig.unit->setLoopEndPoint(50);
    rig.unit->setLoop(true);
    rig.unit->start();
    rig.left(101);
    EXPECT_EQ(rig.loops, 1);
    EXPECT_EQ(rig.left(64), std::vector<float>(64, 50.0f));
    EXPECT_EQ(rig.loops, 65);
}

TEST_F(SXWaveTableAudioUnitTest, OneShotPointsBoundOnePlaybackAndStopClearsThem) {
    struct Case {
        const char* what;
        std::optional<float> tempStart, tempEnd;
        double rate;
        float first;
        int step;
        std::size_t played;
    };
    const Case cases[] = {
        {"one-shot start forwards", 300, std::nullopt, 1, 300, 1, 700},
        {"both forwards", 300, 400, 1, 300, 1, 100},
        {"one-shot start backwards keeps the points", 300, std::nullopt, -1, 1000, -1, 900},
        {"both backwards: from the end down to the start", 300, 400, -1, 400, -1, 100},
    };
    for (const auto& c : cases) {
        WaveTableRig rig;
        rig.unit->setStartPoint(100);
        rig.unit->setEndPoint(1000);
        rig.unit->setRate(c.rate);
        if (c.tempStart) rig.unit->setTempStartPoint(*c.tempStart);
        if (c.tempEnd) rig.unit->setTempEndPoint(*c.tempEnd);
        rig.unit->start();
        EXPECT_EQ(rig.left(uint32_t(c.played)), rampFrom(c.first, c.step, c.played)) << c.what;
        EXPECT_TRUE(silent(rig.left(4))) << c.what;
        EXPECT_EQ(rig.completions, 1) << c.what;
        // The one-shot bounds went with the end of that playback: the points are in force again.
        rig.unit->stop();
        rig.unit->start();
        EXPECT_EQ(rig.left(3), c.rate > 0 ? rampFrom(100, 1, 3) : rampFrom(1000, -1, 3)) << c.what;
    }
}

TEST_F(SXWaveTableAudioUnitTest, NoteOnScalesByVelocityAndRestartsNoteOffStops) {
    WaveTableRig rig;
    rig.unit->setStartPoint(100);
    rig.unit->setEndPoint(1000);
    rig.unit->start();
    rig.left(50);
    rig.midi(0x93, 60, 64);  // any channel, any note
    const auto played = rig.left(4);
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_FLOAT_EQ(played[i], float(100 + i) * 64.0f / 127.0f);
    rig.midi(0x80, 60, 0);
    EXPECT_TRUE(silent(rig.left(4)));
    EXPECT_FALSE(rig.unit->isPlaying());

    rig.midi(0x90, 60, 0);  // velocity 0 starts playback, silently
    EXPECT_TRUE(rig.unit->isPlaying());
    EXPECT_TRUE(silent(rig.left(16)));
    rig.midi(0x90, 60, 128);  // a data byte out of range is ignored
    rig.midi(0xB0, 7, 100);
    EXPECT_TRUE(silent(rig.left(4)));
}

TEST_F(SXWaveTableAudioUnitTest, MonoDataPlaysOnBothChannelsAndStereoDataOnItsOwn) {
    for (uint32_t channels : {1u, 2u}) {
        WaveTableRig rig(2000, channels);
        rig.unit->setStartPoint(10);
        rig.unit->setEndPoint(1000);
        rig.unit->setVolume(0.5f);
        rig.unit->start();
        const auto out = rig.render(8);
        EXPECT_EQ(out[0], rampFrom(5, 0.5, 8)) << channels;
        EXPECT_EQ(out[1], rampFrom(channels == 1 ? 5 : -5, channels == 1 ? 0.5 : -0.5, 8)) << channels;
    }
}

// Half-speed reads land between frames, interpolated; a source at twice the output rate steps two frames.
TEST_F(SXWaveTableAudioUnitTest, StepIsRateTimesSourceOverOutputRateWithInterpolatedValues) {
    struct Case {
        double rate;
        float sourceRate;
        double step;
    };
    for (const Case c : {Case{0.5, 44100, 0.5}, Case{1, 88200, 2}, Case{-0.5, 22050, -0.25}}) {
        WaveTableRig rig(2000, 1, c.sourceRate);
        rig.unit->setStartPoint(100);
        rig.unit->setEndPoint(1000);
        rig.unit->setRate(c.rate);
        rig.unit->start();
        const double first = c.rate > 0 ? 100 : 1000;
        EXPECT_EQ(rig.left(16), rampFrom(first, c.step, 16)) << c.rate << " at " << c.sourceRate;
        const float expectedPosition = float((first + 16 * c.step - first) / (c.rate > 0 ? 900 : -900));
        EXPECT_NEAR(rig.unit->position(), c.rate > 0 ? expectedPosition : 1 - expectedPosition, 1e-6);
    }
}

TEST_F(SXWaveTableAudioUnitTest, DataLongerThanTheTablesIsRefusedAndTheLoadedTableStays) {
    OSLogCapture capture;
    WaveTableRig rig(100);
    int loads = 0;
    rig.unit->setLoadCompletionHandler([&] { ++loads; });
    EXPECT_FALSE(rig.load(150, 1, 44100, 2));
    EXPECT_FALSE(rig.load(60, 3));
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(rig.unit->size(), 100u);
    EXPECT_GE(capture.entries().size(), 2u);
    // A later table set-up changes nothing once more than two frames are loaded.
    EXPECT_FALSE(rig.unit->setupAudioFileTable(400));
    EXPECT_EQ(rig.unit->size(), 100u);
    rig.unit->setStartPoint(0);
    rig.unit->setEndPoint(100);
    rig.unit->start();
    EXPECT_EQ(rig.left(100), rampFrom(0, 1, 100));

    // Shorter data loads (calling back); what lies past it reads 0.
    EXPECT_TRUE(rig.load(50, 1, 44100, 3));
    EXPECT_EQ(loads, 1);
    rig.unit->setEndPoint(60);
    rig.unit->start();
    const auto out = rig.left(61);
    EXPECT_EQ(sliceCopy(out, 0, 50), rampFrom(0, 3, 50));
    EXPECT_TRUE(silent(sliceCopy(out, 50, 11)));
}

TEST_F(SXWaveTableAudioUnitTest, RendersSilenceBeforeAnyTableAndAfterDestroy) {
    OSLogCapture capture;
    WaveTableRig rig(0);
    EXPECT_FALSE(rig.load(10));  // no table to load into
    rig.unit->start();
    auto out = rig.render(512);
    EXPECT_TRUE(silent(out[0]) && silent(out[1]));

    WaveTableRig loaded;
    loaded.unit->setEndPoint(1000);
    loaded.unit->start();
    loaded.left(10);
    loaded.unit->destroy();
    out = loaded.render(512);
    EXPECT_TRUE(silent(out[0]) && silent(out[1]));
}

// Before render resources the parameters only store their (clamped) values; once allocated, a change ramps the
// kernel over the ramp duration.
TEST_F(SXWaveTableAudioUnitTest, RateAndVolumeParametersClampAndRampOnceAllocated) {
    WaveTableRig rig;
    auto tree = rig.unit->parameterTree();
    auto rate = tree->parameterWithAddress(SXWaveTableDSPKernel::rateAddress);
    auto volume = tree->parameterWithAddress(SXWaveTableDSPKernel::volumeAddress);
    auto startPoint = tree->parameterWithAddress(SXWaveTableDSPKernel::startPointAddress);
    ASSERT_TRUE(rate && volume && startPoint);
    EXPECT_EQ(rate->identifier(), "rate");
    volume->setValue(20);
    EXPECT_EQ(volume->value(), 10.0f);
    startPoint->setValue(0.5f);
    EXPECT_EQ(startPoint->value(), 0.0f);
    volume->setValue(1);

    rig.unit->setStartPoint(0);
    rig.unit->setEndPoint(1999);
    rig.unit->setRampDuration(64.0 / 44100.0);
    rig.unit->start();
    rig.left(100);
    rate->setValue(2);
    rig.left(1);
    const auto ramping = rig.left(200);
    // The step grows from 1 to 2 over 64 frames, then stays 2.
    EXPECT_GT(ramping[1] - ramping[0], 1.0f);
    EXPECT_LT(ramping[1] - ramping[0], 2.0f);
    EXPECT_FLOAT_EQ(ramping[199] - ramping[198], 2.0f);
    EXPECT_EQ(rate->value(), 2.0f);
}

// A load swaps whole tables in between render cycles: every block the render thread plays comes from one table,
// and the points and rate written meanwhile never show half done.
TEST_F(SXWaveTableAudioUnitTest, TableLoadsWhileARenderThreadPlays) {
    WaveTableRig rig(1024);
    rig.unit->setEndPoint(1023);
    rig.unit->setLoopStartPoint(0);
    rig.unit->setLoopEndPoint(1023);
    rig.unit->setLoop(true);
    rig.render(1);  // allocated: changes go through the hand-off from now on
    rig.unit->start();
    std::atomic<bool> done{false};
    std::atomic<int> foreign{0}, cycles{0};
    std::thread renderThread([&] {
        while (!done.load()) {
            const auto out = rig.render(256)[0];
            ++cycles;
            // Every table holds k × index for a whole k in 1 ... 8, read at whole positions.
            for (float v : out)
                if (!(v >= 0 && v <= 8 * 1023) || std::fmod(v, 1.0f) != 0.0f) ++foreign;
        }
    });
    // Two hundred loads at least, and as many as come until the render thread has played a hundred cycles.
    int loads = 0;
    const bool played = spinUntil([&] {
        rig.load(1024, 1, 44100, float(1 + loads % 8));
        rig.unit->setRate(loads % 2 ? 1.0 : 2.0);
        rig.unit->setStartPoint(float(loads % 100));
        return ++loads >= 200 && cycles.load() >= 100;
    });
    EXPECT_TRUE(played) << "the render thread played " << cycles.load() << " of the hundred cycles waited for";
    done = true;
    renderThread.join();
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_TRUE(rig.unit->isPlaying());
}

}  // namespace
