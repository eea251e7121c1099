/*
 * Compares four sample processors (dist, clip, bitcrush and pshift) with closed formulas, step
 * sizes and measured spectra. A test declares the context first, so it outlives the modules built
 * on it through SP_FILTER, then writes the module's fields and pulls samples through tick, run or
 * impulseResponse. Modules are rebuilt where a case needs a fresh start and reused where state
 * left by earlier samples is part of what is tested.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

TEST(SpDist, EqualZeroShapesAreTwoQTanhOfPx) {
    SoundpipeTestContext context;
    for (const auto& [pregain, postgain] : {std::pair{2.0f, 0.5f}, std::pair{0.3f, 1.0f}, std::pair{10.0f, 10.0f}}) {
        auto dist = SP_FILTER(context, dist);
        dist.module->pregain = pregain;
        dist.module->postgain = postgain;
        for (double x = -1.5; x <= 1.5; x += 0.01) {
            // The pregain scales only the tanh argument and the postgain only the height: with 2
            // and 0.5 the curve is 0.30517578 * tanh(13.1072 * x).
            const double expected = 2 * 0.30517578 * postgain * std::tanh(6.5536 * pregain * x);
            // The tolerance is absolute up to an expected magnitude of 1 and relative above it,
            // since a postgain of 10 lets the curve reach about 6.1, where float rounding is
            // coarser.
            ASSERT_NEAR(dist.tick(float(x)), expected, 1e-5 * std::max(1.0, std::fabs(expected))) << pregain << " " << x;
        }
    }
}

TEST(SpDist, UnequalShapesAddEvenHarmonicsAndEqualShapesDoNot) {
    SoundpipeTestContext context;
    // At 441 Hz a period is exactly 100 samples, so the second holds whole periods of both the
    // tone and its second harmonic at 882 Hz.
    const auto in = SignalAnalysis::sine(441, 44100, 44100, 0.2);
    auto secondHarmonic = [&](float shape1, float shape2) {
        auto dist = SP_FILTER(context, dist);
        dist.module->pregain = 0.5f;
        dist.module->shape1 = shape1;
        dist.module->shape2 = shape2;
        const auto out = dist.run(in);
        // Dividing by the fundamental makes the result independent of how much the shapes change
        // the overall level.
        return SignalAnalysis::toneAmplitude(out, 882, 44100) / SignalAnalysis::toneAmplitude(out, 441, 44100);
    };
    // Shape2 = -shape1 keeps the curve odd; any other pair bends one half-wave more than the other.
    EXPECT_LT(secondHarmonic(0, 0), 1e-4);
    EXPECT_LT(secondHarmonic(3, -3), 1e-4);
    EXPECT_GT(secondHarmonic(4, 0), 0.05);
    EXPECT_GT(secondHarmonic(3, 3), 0.05);
    EXPECT_GT(secondHarmonic(0, -6), 0.05);
}

TEST(SpDist, StaysFiniteAtTheKernelsBoundsAndBeyondFullScale) {
    SoundpipeTestContext context;
    // One instance serves both shapes, and NaN comes last in the inner list, so the second shape
    // also shows that a NaN leaves nothing behind.
    auto dist = SP_FILTER(context, dist);
    for (float shape : {-10.0f, 10.0f}) {
        dist.module->pregain = 10;
        dist.module->postgain = 10;
        dist.module->shape1 = shape;
        dist.module->shape2 = -shape;
        for (float x : {-1e6f, -100.0f, -1.0f, 0.0f, 1.0f, 100.0f, 1e6f, std::numeric_limits<float>::quiet_NaN()})
            EXPECT_TRUE(std::isfinite(dist.tick(x))) << shape << " " << x;
    }
}

TEST(SpClip, TheCurveIsTheScaledSineInsideAndContinuousAtTheLimit) {
    SoundpipeTestContext context;
    auto clip = SP_FILTER(context, clip);
    for (float lim : {1.0f, 0.5f, 0.1f}) {
        clip.module->lim = lim;
        for (double x = -2.0 * lim; x <= 2.0 * lim; x += lim / 50.0) {
            // Both branches meet at the limit because sin(pi / 2) is 1. Halfway there, with lim
            // 0.5 and x 0.25, the sine gives 0.5 * sin(pi / 4), about 0.354.
            const double expected = std::fabs(x) >= lim ? std::copysign(lim, x)
                                                        : lim * std::sin(std::numbers::pi * x / (2 * lim));
            ASSERT_NEAR(clip.tick(float(x)), expected, 1e-6) << lim << " " << x;
        }
        // Just inside the limit the sine is nearly flat: it is short of lim by only about 1.2e-8
        // of lim, so a jump between the branches would show here.
        EXPECT_NEAR(clip.tick(lim * 0.9999f), lim, 1e-6);
        EXPECT_NEAR(clip.tick(-lim * 0.9999f), -lim, 1e-6);
    }
    // With a zero limit the sine's argument would be 0 / 0 for a zero input, so the output has to
    // be exactly 0 for zero and nonzero samples alike.
    clip.module->lim = 0;
    EXPECT_EQ(clip.tick(0.5f), 0.0f);
    EXPECT_EQ(clip.tick(0.0f), 0.0f);
}

TEST(SpBitcrush, QuantisesToStepsOfOneOverTwoToTheBits) {
    SoundpipeTestContext context;
    for (float bits : {2.0f, 4.0f, 8.0f, 8.7f}) {
        auto crush = SP_FILTER(context, bitcrush);
        crush.module->bitdepth = bits;
        crush.module->srate = 44100;
        // A fractional bit depth counts as its whole part: 8.7 gives the same step as 8, which is
        // 1/256.
        const double step = std::ldexp(1.0, -int(bits));
        // The first output is 0 whatever the input, so it is used up before the comparison starts.
        crush.tick(0);
        for (double x = -1; x < 1; x += 0.0013) {
            const double y = crush.tick(float(x));
            ASSERT_NEAR(y / step, std::round(y / step), 1e-6) << bits << " " << x;
            // Together the two bounds demand rounding down, not towards zero: with 2 bits, -0.3
            // must become -0.5, because -0.25 would lie above the input. The 1e-7 covers the
            // conversion of x to float.
            ASSERT_LE(y, x + 1e-7);
            ASSERT_GT(y, x - step - 1e-7);
        }
    }
}

TEST(SpBitcrush, HoldsForSampleRateOverRateSamplesAlsoAfterTwoToTheTwentyFiveSamples) {
    SoundpipeTestContext context;
    auto crush = SP_FILTER(context, bitcrush);
    crush.module->bitdepth = 24;
    crush.module->srate = 10000;
    EXPECT_EQ(crush.tick(0.5f), 0.0f);  // the first output is 0
    // Over one second of a signal that changes every sample, the output takes `srate` new values.
    auto takesInOneSecond = [&](std::size_t start) {
        std::set<float> values;
        float previous = crush.tick(0);
        std::size_t takes = 0;
        for (std::size_t i = 0; i < 44100; ++i) {
            // Neighbouring inputs differ by 1e-6, well above the 24-bit step of about 6e-8, so
            // every new take changes the output and can be counted by comparing with the previous
            // value.
            const float y = crush.tick(float((start + i) % 1000000) * 1e-6f + 0.1f);
            takes += y != previous;
            previous = y;
        }
        return takes;
    };
    EXPECT_NEAR(double(takesInOneSecond(0)), 10000, 1);
    // A float can no longer count in ones past 2^24, so a hold timer kept as a growing
    // single-precision count would have stalled by now. The second count must match the first.
    for (std::size_t i = 0; i < (std::size_t(1) << 25); ++i) crush.tick(0);
    EXPECT_NEAR(double(takesInOneSecond(0)), 10000, 1);

    crush.module->srate = 0;  // rate 0 holds the last sample
    crush.tick(0.3f);
    // The reference is read on the second tick after the change, so one last take on the first
    // tick would not fail the test.
    const float held = crush.tick(0.4f);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(crush.tick(float(i)), held);
}

TEST(SpPshift, TwelveSemitonesUpDoublesAndDownHalvesASine) {
    SoundpipeTestContext context;
    const auto in = SignalAnalysis::sine(440, 44100, 44100, 0.5);
    // A shift of s semitones multiplies the frequency by 2^(s / 12): 7 semitones turn 440 Hz into
    // 440 * 1.4983 = 659.26 Hz.
    for (const auto& [shift, expected] : {std::pair{12.0f, 880.0}, std::pair{-12.0f, 220.0}, std::pair{7.0f, 659.26}}) {
        auto pshift = SP_FILTER(context, pshift);
        *pshift.module->shift = shift;
        *pshift.module->window = 1024;
        *pshift.module->xfade = 512;
        const auto out = pshift.run(in);
        // Starting at 4096 skips the samples in which the 1024-sample window and the 512-sample
        // crossfade are still filling.
        const auto tail = SignalAnalysis::slice(out, 4096, 32768);
        // The crossfades between the taps add sidebands at the window's rate; the shifted tone dominates.
        EXPECT_NEAR(SignalAnalysis::dominantFrequency(tail, 44100, 50, 0, 32768), expected, expected * 0.025) << shift;
        // The unshifted 440 Hz must be at least five times weaker, which rules out the input
        // leaking through.
        EXPECT_GT(SignalAnalysis::toneAmplitude(tail, expected, 44100), 5 * SignalAnalysis::toneAmplitude(tail, 440, 44100))
            << shift;
    }
}

TEST(SpPshift, ShiftZeroDelaysByTheWindowAndAZeroWindowStaysFinite) {
    SoundpipeTestContext context;
    auto pshift = SP_FILTER(context, pshift);
    *pshift.module->window = 100;
    *pshift.module->xfade = 50;
    const auto y = pshift.impulseResponse(300);
    // A silent response has no onset and becomes 0 here, which fails against 100.
    EXPECT_EQ(SignalAnalysis::onset(y).value_or(0), 100u);
    EXPECT_FLOAT_EQ(y[100], 1.0f);

    for (const auto& [window, xfade] : {std::pair{0.0f, 0.0f}, std::pair{0.0f, 512.0f}, std::pair{10.0f, 10000.0f}}) {
        auto edge = SP_FILTER(context, pshift);
        *edge.module->shift = 5;
        *edge.module->window = window;
        *edge.module->xfade = xfade;
        for (float x : SignalAnalysis::sine(300, 44100, 2000)) ASSERT_TRUE(std::isfinite(edge.tick(x)));
        *edge.module->window = 1024;  // a later window works normally: no NaN stayed in the phasor
        // Only the window was restored; xfade keeps its edge value, so recovery is tested with 0,
        // 512 and 10000.
        const auto out = edge.run(SignalAnalysis::sine(300, 44100, 8192));
        EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(out, 4096, 4096)), 0.3);
    }
}
