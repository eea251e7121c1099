/*
 * Measures the gain of Soundpipe's four Butterworth filters with steady sines and compares it with
 * theory, then tries the edge settings: no width, almost no width, zero frequency and a cutoff
 * above half the rate. Each filter is built on a SoundpipeTestContext, which must outlive it, and
 * is tuned through its public module fields after construction. One filter often serves several
 * measurements in a row, its state carrying over; the settling second inside gainAt lets the
 * previous tone die away.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using SignalAnalysis::decibels;

}  // namespace

// The cutoffs differ with the rate so that a filter that ignored the context's sample rate would
// miss its -3 dB point.
TEST(SpButterworth, LowAndHighPassAreThreeDecibelsDownAtTheCutoffAndTwelvePerOctaveBeyond) {
    struct Case {
        int rate;
        double cutoff;
    };
    for (const Case c : {Case{44100, 200}, Case{48000, 250}, Case{96000, 500}}) {
        SoundpipeTestContext context(c.rate);
        auto low = SP_FILTER(context, butlp);
        auto high = SP_FILTER(context, buthp);
        low.module->freq = high.module->freq = float(c.cutoff);
        // A gain of 1/sqrt(2) is 20 * log10(0.7071) = -3.01 dB.
        EXPECT_NEAR(decibels(low.gainAt(c.cutoff)), -3.01, 0.05) << c.cutoff;
        EXPECT_NEAR(decibels(high.gainAt(c.cutoff)), -3.01, 0.05) << c.cutoff;
        // An octave further into the stop band costs about 12 dB, two octaves on.
        const double lowSlope = decibels(low.gainAt(c.cutoff * 4)) - decibels(low.gainAt(c.cutoff * 8));
        // The high pass mirrors the low pass below the cutoff: for 200 Hz it compares 50 with 25
        // Hz, while the low pass compares 800 with 1600 Hz. Second order means a factor of four
        // per octave, 12.04 dB.
        const double highSlope = decibels(high.gainAt(c.cutoff / 4)) - decibels(high.gainAt(c.cutoff / 8));
        EXPECT_NEAR(lowSlope, 12.0, 0.3) << c.cutoff;
        EXPECT_NEAR(highSlope, 12.0, 0.3) << c.cutoff;
        EXPECT_NEAR(low.gainAt(c.cutoff / 20), 1.0, 0.01);
        // The cap keeps the test tone below half the rate. For these cases eight times the cutoff
        // is the smaller value: 1600, 2000 and 4000 Hz.
        EXPECT_NEAR(high.gainAt(std::min(c.cutoff * 8, c.rate * 0.4)), 1.0, 0.02);
    }
}

TEST(SpButterworth, BandPassAndRejectFollowTheirBilinearDesigns) {
    const double rate = 44100, centre = 2000, bandwidth = 400;
    SoundpipeTestContext context{int(rate)};
    auto pass = SP_FILTER(context, butbp);
    auto reject = SP_FILTER(context, butbr);
    pass.module->freq = reject.module->freq = float(centre);
    pass.module->bw = reject.module->bw = float(bandwidth);
    // 1 - D z^-1 + z^-2 is zero exactly at the centre frequency. It is the reject's numerator, and
    // in the pass's denominator it vanishes there too, which leaves a gain of 1.
    const double D = 2 * std::cos(2 * kPi * centre / rate);
    const double Cp = 1 / std::tan(kPi * bandwidth / rate);
    const double Cr = std::tan(kPi * bandwidth / rate);
    for (double f : {500.0, 1800.0, 2000.0, 2200.0, 6000.0}) {
        // The coefficients are not normalised: biquadGain takes a0 as it is and divides by the
        // whole denominator. The numerator 1 - z^-2 blocks both 0 Hz and half the rate.
        const double expectedPass = biquadGain(f, rate, 1, 0, -1, 1 + Cp, -Cp * D, Cp - 1);
        const double expectedReject = biquadGain(f, rate, 1, -D, 1, 1 + Cr, -D, 1 - Cr);
        EXPECT_NEAR(pass.gainAt(f), expectedPass, 0.005) << f;
        EXPECT_NEAR(reject.gainAt(f), expectedReject, 0.005) << f;
    }
    EXPECT_NEAR(pass.gainAt(centre), 1.0, 0.005);
    EXPECT_LT(reject.gainAt(centre), 0.01);
}

TEST(SpButterworth, ABandRejectOfNoWidthPassesTheSignalUnchanged) {
    SoundpipeTestContext context;
    auto reject = SP_FILTER(context, butbr);
    reject.module->freq = 3000;
    reject.module->bw = 0;
    const auto in = SignalAnalysis::sine(3000, 44100, 4410, 0.5);
    // With no width Cr is tan(0) = 0, so numerator and denominator cancel. The comparison is
    // exact, sample for sample, on a tone that any real width would remove.
    EXPECT_EQ(reject.run(in), in);
}

// As the width shrinks, the poles move towards the unit circle, where rounding could make the
// output grow. The peak may pass the input's 1.0 by one percent at most.
TEST(SpButterworth, BandFiltersStayBoundedAsTheBandwidthNearsZero) {
    for (float bandwidth : {1e-3f, 1e-6f}) {
        SoundpipeTestContext context;
        auto pass = SP_FILTER(context, butbp);
        auto reject = SP_FILTER(context, butbr);
        pass.module->freq = reject.module->freq = 1000;
        pass.module->bw = reject.module->bw = bandwidth;
        // A tone right at the centre for two seconds: the poles sit nearest its frequency.
        const auto in = SignalAnalysis::sine(1000, 44100, 88200, 1.0);
        const auto passed = pass.run(in);
        const auto rejected = reject.run(in);
        EXPECT_LE(SignalAnalysis::peak(passed), 1.01) << bandwidth;
        EXPECT_LE(SignalAnalysis::peak(rejected), 1.01) << bandwidth;
        // Away from the centre the reject passes as if it were not there.
        EXPECT_NEAR(reject.gainAt(3000), 1.0, 1e-3) << bandwidth;
    }
}

// Zero width means silence for the band pass, the opposite of the band reject, which passes
// everything.
TEST(SpButterworth, ZeroFrequencyOrBandGivesSilenceAndCutoffsAboveHalfTheRateStayFinite) {
    SoundpipeTestContext context(32000);
    auto low = SP_FILTER(context, butlp);
    auto pass = SP_FILTER(context, butbp);
    low.module->freq = 0;
    pass.module->bw = 0;
    const auto noise = SignalAnalysis::sine(440, 32000, 3200);
    EXPECT_TRUE(SignalAnalysis::isSilent(low.run(noise)));
    EXPECT_TRUE(SignalAnalysis::isSilent(pass.run(noise)));
    // Set on a filter that has already run, so this also needs a changed frequency to take effect
    // without a new init.
    low.module->freq = 20000;  // above half of 32 kHz: held just below it
    EXPECT_NEAR(low.gainAt(100), 1.0, 0.01);
}
