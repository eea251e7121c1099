/*
 * Compares the DC blocker with the one-zero, one-pole filter it should be: a zero at 0 Hz and a
 * pole of 0.99 at 44.1 kHz. One test follows the decay of a constant input, and the others measure
 * tones after a second of settling. The pole has to change with the sample rate so that the corner
 * stays at the same frequency in hertz.
 */
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// Owns one sp_dcblock for a test and borrows the context, which must outlive it. State carries
// over between calls to run.
struct DcBlocker {
    explicit DcBlocker(sp_data* sp) : sp(sp) {
        sp_dcblock_create(&block);
        sp_dcblock_init(sp, block);
    }
    ~DcBlocker() { sp_dcblock_destroy(&block); }
    std::vector<float> run(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            float x = in[i];
            sp_dcblock_compute(sp, block, &x, &out[i]);
        }
        return out;
    }

    sp_data* sp;
    sp_dcblock* block = nullptr;
};

}  // namespace

// The step passes whole at first, then the zero sees no further change and only the pole's decay
// is left: 0.5, then 0.495, about 0.183 at sample 100 and 0.00002 at 1000.
TEST(SpDcblock, AConstantDecaysGeometricallyWithThePole) {
    SoundpipeTestContext context;
    DcBlocker blocker(context.sp);
    EXPECT_FLOAT_EQ(blocker.block->gain, 0.99f);
    const auto out = blocker.run(std::vector<float>(5000, 0.5f));
    for (size_t n : {size_t{0}, size_t{1}, size_t{100}, size_t{1000}}) {
        EXPECT_NEAR(out[n], 0.5 * std::pow(0.99, static_cast<double>(n)), 1e-5) << n;
    }
    EXPECT_LT(std::abs(out.back()), 1e-6);
}

TEST(SpDcblock, ZeroInGivesZeroOut) {
    SoundpipeTestContext context;
    DcBlocker blocker(context.sp);
    // Exact zeros: the filter may add no offset or noise of its own.
    for (float v : blocker.run(std::vector<float>(1000, 0.0f))) ASSERT_EQ(v, 0.0f);
}

TEST(SpDcblock, PassesTonesWithTheResponseOfItsZeroAndPole) {
    struct Case {
        int sampleRate;
        double frequency;
    };
    for (const Case c : {Case{44100, 20}, Case{44100, 40}, Case{44100, 70}, Case{44100, 1000}, Case{48000, 76},
                         Case{8000, 30}, Case{192000, 70}}) {
        SoundpipeTestContext context(c.sampleRate);
        DcBlocker blocker(context.sp);
        const auto out = blocker.run(SignalAnalysis::sine(c.frequency, c.sampleRate, c.sampleRate * 2));
        // Only the second half is measured, once the start-up transient has decayed.
        const double measured = SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, c.sampleRate, c.sampleRate), c.frequency,
                                                       c.sampleRate);
        // The exponent keeps the decay per second constant: the pole is about 0.946 at 8 kHz and
        // 0.9977 at 192 kHz.
        const double pole = std::pow(0.99, 44100.0 / c.sampleRate);
        const auto z = std::polar(1.0, -2.0 * std::numbers::pi * c.frequency / c.sampleRate);
        // At 0 Hz z is 1 and the numerator vanishes, which is what removes the constant part.
        const double expected = std::abs((1.0 - z) / (1.0 - pole * z));
        EXPECT_NEAR(SignalAnalysis::decibels(measured), SignalAnalysis::decibels(expected), 0.02)
            << c.frequency << " Hz at " << c.sampleRate;
    }
}

// The corner is a frequency in hertz: a bass tone loses the same at any rate a host runs.
TEST(SpDcblock, CutsABassToneAlikeAtEveryRate) {
    // Gives the level of a 65 Hz tone after a fresh blocker at the given rate; two seconds are run
    // and the last one is measured.
    auto loss = [](int rate) {
        SoundpipeTestContext context(rate);
        DcBlocker blocker(context.sp);
        const auto out = blocker.run(SignalAnalysis::sine(65, rate, rate * 2));
        return SignalAnalysis::decibels(
            SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, rate, rate), 65, rate));
    };
    const double reference = loss(44100);
    // The tolerance leaves room for the small differences in response that remain between rates
    // even with a matched pole.
    for (int rate : {8000, 22050, 48000, 96000, 192000, 384000}) EXPECT_NEAR(loss(rate), reference, 0.25) << rate;
}

// A pole of 0.99 at 44.1 kHz puts the corner near -ln(0.99) * 44100 / (2 pi) = 70.5 Hz, hence the
// 3 dB here.
TEST(SpDcblock, CutsAboutThreeDecibelsAtSeventyHertz) {
    SoundpipeTestContext context;
    DcBlocker blocker(context.sp);
    const auto out = blocker.run(SignalAnalysis::sine(70, 44100, 88200));
    EXPECT_NEAR(SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, 44100, 44100), 70, 44100)), -3.0, 0.3);
}
