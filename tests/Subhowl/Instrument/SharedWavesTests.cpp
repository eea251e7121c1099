/*
 * Loads wave files through SharedWaves and checks that holders of one file share one sample
 * buffer, that a rewritten file is loaded anew, and that a missing file or one holding a NaN
 * yields nothing.
 */
#include "SharedWaves.h"
#include "TunedWaveBundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

namespace fs = std::filesystem;

TEST(SharedWaves, OneFileIsHeldOnceWhileAnyoneHoldsIt) {
    TunedWaveBundle bundle({{"Sine NOTE 45.wav", 110, 0.1}});
    const fs::path path = bundle.folder() / "Sine NOTE 45.wav";
    auto first = SharedWaves::wave(path.string());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channelCount, 1);
    EXPECT_EQ(first->frameCount, 4410);
    EXPECT_EQ(first->sampleRate, TunedWaveBundle::kRate);
    EXPECT_FLOAT_EQ(first->samples[0], 0.5f);

    // Another spelling of the same file shares the samples.
    const auto second = SharedWaves::wave((bundle.folder() / "." / "Sine NOTE 45.wav").string());
    ASSERT_TRUE(second);
    // Equal addresses, not just equal values, show that both holders use one buffer.
    EXPECT_EQ(second->samples.get(), first->samples.get());

    // A file written again is read again, and the ones held before stay as they were.
    const float before = first->samples[1];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later time of change
    TunedWaveBundle::write(path, 220, 0.2);
    // `first` is still held here, so its buffer is alive and yet must not be handed out for the
    // changed file.
    const auto rewritten = SharedWaves::wave(path.string());
    ASSERT_TRUE(rewritten);
    EXPECT_NE(rewritten->samples.get(), first->samples.get());
    EXPECT_EQ(rewritten->frameCount, 8820);
    EXPECT_EQ(first->samples[1], before);
}

TEST(SharedWaves, UnreadableAndDamagedFilesGiveNothing) {
    TunedWaveBundle bundle({});
    const fs::path damaged = bundle.folder() / "Bad NOTE 45.wav";
    // One good sample, then a NaN: a single bad value is enough for the whole file to be refused.
    TunedWaveBundle::writeSamples(damaged, {0.1f, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_FALSE(SharedWaves::wave(damaged.string()));
    EXPECT_FALSE(SharedWaves::wave((bundle.folder() / "Missing NOTE 45.wav").string()));
}
