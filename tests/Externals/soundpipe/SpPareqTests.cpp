/*
 * Measures the parametric equaliser's gain at single frequencies in its three modes: a peak, a low
 * shelf and a high shelf. SP_FILTER ties a module to a context; the tests write the module's
 * fields, then read a gain with gainAt or render a signal with run. The expected values come from
 * the plateau gains or from the coefficients of the bilinear design. The remaining tests switch
 * the mode of a filter already in use and set its parameters to zero.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Unscoped on purpose of use: the values convert to the module's float mode field and print as
// numbers in failure messages.
enum Mode { Peaking = 0, LowShelf = 1, HighShelf = 2 };

}  // namespace

TEST(SpPareq, EachModeHasItsGainAtItsSideAndUnityFarAway) {
    struct Case {
        Mode mode;
        float gain;
        double gainAt;   // where the section's gain is v
        double unityAt;  // where it is 1
    };
    const Case cases[] = {
        {Peaking, 4.0f, 1000, 20},      {Peaking, 0.25f, 1000, 20},    {Peaking, 4.0f, 1000, 18000},
        {LowShelf, 4.0f, 20, 18000},    {LowShelf, 0.25f, 20, 18000},  {HighShelf, 4.0f, 20000, 20},
        {HighShelf, 0.25f, 20000, 20},
    };
    for (const Case& c : cases) {
        SoundpipeTestContext context;
        auto eq = SP_FILTER(context, pareq);
        eq.module->mode = float(c.mode);
        eq.module->v = c.gain;
        eq.module->fc = 1000;
        // The tolerance is 3 % of the wanted gain, so 0.12 for a gain of 4 but 0.0075 for 0.25.
        EXPECT_NEAR(eq.gainAt(c.gainAt), c.gain, c.gain * 0.03) << c.mode << " " << c.gain;
        EXPECT_NEAR(eq.gainAt(c.unityAt), 1.0, 0.03) << c.mode << " " << c.gain;
    }
}

TEST(SpPareq, EachModeFollowsItsBilinearDesign) {
    const double rate = 48000, corner = 800, q = 1.5;
    for (Mode mode : {Peaking, LowShelf, HighShelf}) {
        for (double v : {0.1, 5.0}) {
            SoundpipeTestContext context{int(rate)};
            auto eq = SP_FILTER(context, pareq);
            eq.module->mode = float(mode);
            eq.module->v = float(v);
            eq.module->q = float(q);
            eq.module->fc = float(corner);
            const double omega = 2 * std::numbers::pi * corner / rate;
            // The high shelf is the low shelf mirrored in frequency: omega becomes pi - omega and
            // the z^-1 coefficients change sign. Here omega is about 0.105, so k is about 0.052,
            // or about 19.1 for the high shelf.
            const double k = std::tan((mode == HighShelf ? std::numbers::pi - omega : omega) / 2);
            const double sign = mode == HighShelf ? -1 : 1;
            const double root = std::sqrt(2 * v);
            for (double f : {100.0, 400.0, 800.0, 1600.0, 8000.0}) {
                // At 0 Hz the low shelf's numerator sums to 4 v k^2 and its denominator to 4 k^2,
                // which leaves a gain of v.
                const double expected =
                    mode == Peaking
                        ? biquadGain(f, rate, 1 + v * k / q + k * k, 2 * (k * k - 1), 1 - v * k / q + k * k,
                                     1 + k / q + k * k, 2 * (k * k - 1), 1 - k / q + k * k)
                        : biquadGain(f, rate, 1 + root * k + v * k * k, sign * 2 * (v * k * k - 1),
                                     1 - root * k + v * k * k, 1 + k / q + k * k, sign * 2 * (k * k - 1),
                                     1 - k / q + k * k);
                EXPECT_NEAR(eq.gainAt(f) / expected, 1.0, 0.01) << mode << " " << v << " " << f;
            }
        }
    }
}

TEST(SpPareq, ChangingTheModeAloneTakesEffect) {
    SoundpipeTestContext context;
    auto eq = SP_FILTER(context, pareq);
    eq.module->v = 4.0f;
    eq.module->fc = 1000;
    // This reading runs the filter in its initial peaking mode first. Only the mode changes
    // afterwards, so a module that recomputed its coefficients just for a new fc, v or q would
    // fail the second reading.
    EXPECT_NEAR(eq.gainAt(20), 1.0, 0.03);
    eq.module->mode = LowShelf;
    EXPECT_NEAR(eq.gainAt(20), 4.0, 0.12);
}

TEST(SpPareq, ZeroQOrGainStaysFinite) {
    for (Mode mode : {Peaking, LowShelf, HighShelf}) {
        SoundpipeTestContext context;
        auto eq = SP_FILTER(context, pareq);
        eq.module->mode = float(mode);
        // The design divides by q, so a zero used as it stands would yield infinities or NaN. The
        // peak limit below also catches output that is finite but running away.
        eq.module->q = 0;
        eq.module->v = 0;
        const auto out = eq.run(SignalAnalysis::sine(1000, 44100, 44100));
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << mode;
        EXPECT_LE(SignalAnalysis::peak(out), 2.0) << mode;
    }
}
