/*
 * Feeds a delay line one sample at a time and checks when, and how loud, each sample comes back.
 * Delays are given in milliseconds and turned into samples by the rate passed to init, which also
 * fixes the capacity. Before a successful init and after deinit there is no buffer, and push
 * returns its input.
 */
#include "AdjustableDelayLine.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using SonorixCore::AdjustableDelayLine;

TEST(AdjustableDelayLine, CapacityIsTheWholeSamplesOfTheMaximumAndBelowTwoIsRefused) {
    struct Case {
        double rate, maxMs;
        int32_t capacity;
    };
    // Fractions are dropped: 24 ms at 44100 Hz is 1058.4 samples, so 1058.
    for (const Case c : {Case{44100, 10, 441}, Case{44100, 24, 1058}, Case{48000, 2000, 96000}}) {
        AdjustableDelayLine line;
        EXPECT_TRUE(line.init(c.rate, c.maxMs));
        EXPECT_EQ(line.capacity(), c.capacity);
    }
    AdjustableDelayLine tiny;
    // 1.5 samples come down to a capacity of 1, which is below two.
    EXPECT_FALSE(tiny.init(1000, 1.5));
    EXPECT_FALSE(tiny.hasBuffer());
    EXPECT_EQ(tiny.push(0.7f), 0.7f);
}

TEST(AdjustableDelayLine, ImpulsesComeOutAtTheirDelayBetweenOneSampleAndTheCapacity) {
    struct Case {
        double rate, maxMs, delayMs;
        float feedback;
        std::map<std::size_t, float> expected;
    };
    // A delay between two samples is shared by its neighbours: 10.5 ms at 1000 Hz gives half at
    // step 10 and half at step 11.
    const std::vector<Case> cases = {
        {48000, 10, 1, 0, {{48, 1.0f}}},
        {1000, 100, 10.5, 0, {{10, 0.5f}, {11, 0.5f}}},
        {48000, 10, 1, 0.5f, {{48, 1.0f}, {96, 0.5f}, {144, 0.25f}}},
        // Below one sample the read would land a whole capacity back: it is held at one sample.
        {1000, 100, 0, 0, {{1, 1.0f}}},
        {1000, 100, -5, 0, {{1, 1.0f}}},
        {1000, 100, 0.3, 0, {{1, 1.0f}}},
        {1000, 100, 100, 0, {{100, 1.0f}}},
        {1000, 100, 500, 0, {{100, 1.0f}}},
    };
    for (const Case& c : cases) {
        AdjustableDelayLine line;
        line.init(c.rate, c.maxMs);
        line.setFeedback(c.feedback);
        line.setDelayMs(c.delayMs);
        for (std::size_t step = 0; step < 160; ++step) {
            const float y = line.push(step == 0 ? 1.0f : 0.0f);
            const auto it = c.expected.find(step);
            ASSERT_NEAR(y, it == c.expected.end() ? 0.0f : it->second, 1e-6) << c.delayMs << " ms, step " << step;
        }
    }
}

TEST(AdjustableDelayLine, ClearSilencesTheLineAndWithoutABufferSamplesPassThrough) {
    AdjustableDelayLine line;
    EXPECT_EQ(line.push(0.25f), 0.25f);  // before init
    line.clear();
    line.init(1000, 50);
    line.setDelayMs(20);
    line.push(1.0f);
    line.clear();
    // 60 steps run past the capacity of 50, so a leftover anywhere in the buffer would show.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(line.push(0.0f), 0.0f);
    line.deinit();
    EXPECT_EQ(line.push(-0.5f), -0.5f);
}
