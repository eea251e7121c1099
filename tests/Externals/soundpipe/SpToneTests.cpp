/*
 * Measures the one-pole low-pass and its high-pass counterpart side by side, tuned to the same
 * half-power setting. The low-pass is held to half power there, while the high-pass is compared
 * with its own transfer function, evaluated from the shared pole.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(SpTone, TheLowPassIsAtHalfPowerAtItsHalfPowerPointAndTheHighPassIsItsComplement) {
    struct Case {
        int rate;
        float halfPower;
    };
    // The settings run from about 0.0001 to 0.1 of the sample rate.
    for (const Case c : {Case{44100, 100}, Case{44100, 1000}, Case{48000, 5000}, Case{96000, 12}}) {
        SoundpipeTestContext context(c.rate);
        auto low = SP_FILTER(context, tone);
        auto high = SP_FILTER(context, atone);
        low.module->hp = high.module->hp = c.halfPower;
        EXPECT_NEAR(SignalAnalysis::decibels(low.gainAt(c.halfPower)), -3.01, 0.05) << c.halfPower;
        // The high-pass shares the low-pass's pole: c2 (1 - z^-1) / (1 - c2 z^-1). Its own half-power point lies
        // above hp, the further the nearer hp is to half the rate.
        const double b = 2 - std::cos(2 * std::numbers::pi * c.halfPower / c.rate);
        const double c2 = b - std::sqrt(b * b - 1);
        for (double f : {c.halfPower / 4.0, double(c.halfPower), c.halfPower * 4.0}) {
            // Numerator c2, -c2, 0 over denominator 1, -c2, 0; comparing by ratio keeps the
            // tolerance relative where the gain is small.
            const double expected = biquadGain(f, c.rate, c2, -c2, 0, 1, -c2, 0);
            EXPECT_NEAR(high.gainAt(f) / expected, 1.0, 0.005) << c.halfPower << " " << f;
        }
    }
}

TEST(SpTone, LowPassKeepsDirectCurrentAndHighPassRemovesIt) {
    SoundpipeTestContext context;
    auto low = SP_FILTER(context, tone);
    auto high = SP_FILTER(context, atone);
    const std::vector<float> dc(44100, 0.5f);
    // After one second the transient is gone, so the last sample shows the gain at zero frequency.
    EXPECT_NEAR(low.run(dc).back(), 0.5, 1e-5);
    EXPECT_NEAR(high.run(dc).back(), 0.0, 1e-5);
    EXPECT_FLOAT_EQ(low.module->hp, 1000.0f);
}
