/*
 * Checks three resonators: reson and mode against the closed-form gain of their difference
 * equations, and streson by comparing its gain on and off its tuning. Each test makes a module
 * through SP_FILTER, sets its fields and then measures with gainAt, run or impulseResponse. The
 * other tests take parameters to their limits, such as zero bandwidth, zero q or full feedback,
 * and bound the output's level or decay.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

}  // namespace

TEST(SpReson, FollowsItsTwoPoleResponseAndPeaksAtTheCentre) {
    const double rate = 44100;
    for (const auto& [centre, bandwidth] : {std::pair{4000.0, 1000.0}, std::pair{300.0, 50.0}}) {
        SoundpipeTestContext context{int(rate)};
        auto reson = SP_FILTER(context, reson);
        reson.module->freq = float(centre);
        reson.module->bw = float(bandwidth);
        // c3 is the squared pole radius, and c2 is chosen so that the response peaks at the centre
        // itself and not at the slightly different pole angle. For 4000 Hz and a bandwidth of 1000
        // Hz they are about 0.867 and 1.564.
        const double c3 = std::exp(-2 * kPi * bandwidth / rate);
        const double c2 = 4 * c3 * std::cos(2 * kPi * centre / rate) / (1 + c3);
        for (double f : {centre / 3, centre - bandwidth, centre, centre + bandwidth, centre * 2}) {
            // The numerator is a bare 1, so the module must apply no gain scaling of its own.
            const double expected = biquadGain(f, rate, 1, 0, 0, 1, -c2, c3);
            EXPECT_NEAR(reson.gainAt(f, 0.01) / expected, 1.0, 0.01) << centre << " " << f;
        }
        EXPECT_GT(reson.gainAt(centre, 0.01), reson.gainAt(centre - bandwidth, 0.01));
        EXPECT_GT(reson.gainAt(centre, 0.01), reson.gainAt(centre + bandwidth, 0.01));
    }
}

TEST(SpReson, ZeroBandwidthRingsButDoesNotGrow) {
    SoundpipeTestContext context;
    auto reson = SP_FILTER(context, reson);
    reson.module->freq = 1000;
    // Zero bandwidth makes c3 equal to 1, which puts the poles on the unit circle: the ring
    // neither decays nor grows, apart from rounding. The last 4410 samples of the two seconds are
    // compared with the first 4410.
    reson.module->bw = 0;
    const auto out = reson.impulseResponse(88200);
    const double early = SignalAnalysis::peak(SignalAnalysis::slice(out, 0, 4410));
    const double late = SignalAnalysis::peak(SignalAnalysis::slice(out, 83790, 4410));
    EXPECT_GT(late, 0.0);
    EXPECT_LE(late, early);
}

TEST(SpMode, FollowsItsModalResponseAndPeaksAtItsFrequency) {
    const double rate = 48000;
    for (const auto& [frequency, q] : {std::pair{500.0, 50.0}, std::pair{3000.0, 5.0}}) {
        SoundpipeTestContext context{int(rate)};
        auto mode = SP_FILTER(context, mode);
        mode.module->freq = float(frequency);
        mode.module->q = float(q);
        // alpha is the number of samples per radian at the mode's frequency. For 500 Hz at 48 kHz
        // it is about 15.3 and beta about 233; with q = 50 the squared pole radius a0 * (beta - d
        // / q) is then about 0.9987. A larger q brings it nearer to 1 and lengthens the ring.
        const double alpha = rate / (2 * kPi * frequency), beta = alpha * alpha, d = alpha / 2;
        const double a0 = 1 / (beta + d / q);
        for (double f : {frequency / 2, frequency, frequency * 1.02, frequency * 2}) {
            // H = d a0 z^-1 / (1 + a1 z^-1 + a2 z^-2); the delay does not change the magnitude.
            const double expected = d * biquadGain(f, rate, a0, 0, 0, 1, a0 * (1 - 2 * beta), a0 * (beta - d / q));
            EXPECT_NEAR(mode.gainAt(f, 0.01) / expected, 1.0, 0.01) << frequency << " " << f;
        }
        EXPECT_GT(mode.gainAt(frequency, 0.01), mode.gainAt(frequency * 0.9, 0.01));
        EXPECT_GT(mode.gainAt(frequency, 0.01), mode.gainAt(frequency * 1.1, 0.01));
    }
}

TEST(SpMode, ZeroQAndFrequenciesNearHalfTheRateStayFinite) {
    SoundpipeTestContext context;
    auto mode = SP_FILTER(context, mode);
    // The design divides by q, and its poles leave the unit circle once beta falls below 1/4,
    // which is above rate / pi, or about 14 kHz at 44.1 kHz. Both settings therefore need limiting
    // in the module for the output to stay bounded.
    mode.module->q = 0;
    mode.module->freq = 20000;
    const auto out = mode.run(SignalAnalysis::sine(15000, 44100, 44100));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    // Only the second half is held to the limit, so the starting transient does not count.
    EXPECT_LT(SignalAnalysis::peak(SignalAnalysis::slice(out, 22050, 22050)), 10.0);
}

TEST(SpStreson, ResonatesAtItsFundamentalAndNotBetweenHarmonics) {
    struct Case {
        int rate;
        double fundamental;
    };
    // At these rates the periods run from 12 samples (4000 Hz at 48 kHz) to about 1745 (55 Hz at
    // 96 kHz); the 5 Hz case exercises the lower limit on the tuning.
    for (const Case c : {Case{44100, 220}, Case{44100, 1000}, Case{96000, 55}, Case{48000, 4000}, Case{44100, 5}}) {
        SoundpipeTestContext context{c.rate};
        auto string = SP_FILTER(context, streson);
        string.module->freq = float(c.fundamental);
        string.module->fdbgain = 0.95f;
        // Tunings below 20 Hz act as 20 Hz, the lowest the delay line holds.
        const double tuned = std::max(c.fundamental, 20.0);
        const double atFundamental = string.gainAt(tuned, 0.01);
        // 1.5 times the fundamental lies midway between the first two harmonics, where the
        // fed-back signal returns in opposite phase. The two checks that follow bracket the peak,
        // so the tuning must be within about 2 %.
        EXPECT_GT(atFundamental, 5 * string.gainAt(tuned * 1.5, 0.01)) << c.fundamental << " at " << c.rate;
        EXPECT_GT(atFundamental, string.gainAt(tuned * 0.98, 0.01)) << c.fundamental << " at " << c.rate;
        EXPECT_GT(atFundamental, string.gainAt(tuned * 1.02, 0.01)) << c.fundamental << " at " << c.rate;
    }
}

TEST(SpStreson, FeedbackSetsTheDecay) {
    SoundpipeTestContext context;
    auto sustained = SP_FILTER(context, streson);
    sustained.module->freq = 200;
    sustained.module->fdbgain = 1;
    const auto ringing = sustained.impulseResponse(44100);
    EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::slice(ringing, 40000, 4100)), 0.01);
    EXPECT_LE(SignalAnalysis::peak(ringing), 1.0);

    auto damped = SP_FILTER(context, streson);
    damped.module->freq = 200;
    damped.module->fdbgain = 0.5f;
    // Half a second at 200 Hz is 100 trips round the loop, and 0.5 to the power of 100 is about
    // 8e-31, far below hearing.
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(damped.impulseResponse(44100), 22050, 22050)));
    auto dry = SP_FILTER(context, streson);
    dry.module->fdbgain = 0;
    // Without feedback nothing recirculates, so the response must be over within 40 samples.
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(dry.impulseResponse(200), 40, 160)));
}
