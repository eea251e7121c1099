/*
 * Checks four nonlinear low-pass modules by measuring their gain, harmonics, peak level and
 * ringing rather than comparing stored samples. Parameters are written straight to the module
 * after construction, and comparisons between settings use separate filter instances so that one
 * setting's ringing cannot colour another's result. Bounds are loose where saturation shapes the
 * level and tight where linear theory gives a number.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using SignalAnalysis::decibels;

// Third-harmonic level relative to the fundamental, for a steady sine at `frequency` through `filter`.
template <typename Filter>
double thirdHarmonic(Filter& filter, double frequency, double amplitude, int rate = 44100) {
    const auto out = filter.run(SignalAnalysis::sine(frequency, rate, std::size_t(rate), amplitude));
    // Drops the first half second so the onset transient does not leak into the tone measurements.
    // The rest holds whole cycles for the frequencies used here: 100 cycles at 200 Hz.
    const auto steady = SignalAnalysis::slice(out, std::size_t(rate / 2), std::size_t(rate / 2));
    // A ratio of amplitudes, so 0.01 means -40 dB. Three times the frequency must stay below half
    // the rate.
    return SignalAnalysis::toneAmplitude(steady, 3 * frequency, rate) / SignalAnalysis::toneAmplitude(steady, frequency, rate);
}

}  // namespace

TEST(SpMoogladder, PassesTheBandBelowItsCutoffAndFallsFourPolesSteeplyAbove) {
    SoundpipeTestContext context;
    auto ladder = SP_FILTER(context, moogladder);
    // The slope is later taken three to four octaves above this cutoff, where each pole nearly
    // halves the level per octave: 4 × 6.02 is about 24.1 dB.
    ladder.module->freq = 500;
    ladder.module->res = 0;
    EXPECT_NEAR(ladder.gainAt(20), 1.0, 0.01);
    // Four poles: about 24 dB per octave well above the cutoff.
    EXPECT_NEAR(decibels(ladder.gainAt(4000)) - decibels(ladder.gainAt(8000)), 24.0, 2.0);
}

TEST(SpMoogladder, ThePeakGrowsWithResonanceAndSelfOscillatesPastOne) {
    SoundpipeTestContext context;
    double lastPeak = 0;
    for (float res : {0.0f, 0.4f, 0.7f, 0.9f}) {
        auto ladder = SP_FILTER(context, moogladder);
        ladder.module->freq = 1000;
        ladder.module->res = res;
        double peak = 0;
        // Sweeps 13 frequencies around the cutoff, because the resonant peak need not sit exactly
        // at 1000 Hz.
        for (double f = 700; f <= 1300; f += 50) peak = std::max(peak, ladder.gainAt(f, 0.1));
        // With `lastPeak` starting at 0, the first pass only needs a positive peak; each later one
        // must exceed its predecessor by over 20 percent.
        EXPECT_GT(peak, lastPeak * 1.2) << res;
        lastPeak = peak;
    }
    auto ringing = SP_FILTER(context, moogladder);
    ringing.module->freq = 1000;
    ringing.module->res = 1.1f;
    const auto out = ringing.impulseResponse(44100);
    // Two 0.1 s windows, starting at 0.25 s and 0.9 s. The input has long been zero by then, so
    // equal levels mean the loop sustains itself, while a merely resonant filter would have
    // decayed between them.
    const double early = SignalAnalysis::rms(SignalAnalysis::slice(out, 11025, 4410));
    const double late = SignalAnalysis::rms(SignalAnalysis::slice(out, 39690, 4410));
    // It keeps ringing at the level its stages saturate at, near full scale and no higher.
    EXPECT_GT(early, 0.2);
    EXPECT_NEAR(late / early, 1.0, 0.05);
    EXPECT_LT(SignalAnalysis::peak(out), 1.5);
    // At the top of the range, driven by full-scale noise, the loop stays bounded just the same.
    auto driven = SP_FILTER(context, moogladder);
    driven.module->freq = 1000;
    driven.module->res = 2;
    // The fixed seed repeats the same noise on every run with a given standard library.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> fullScale(-1, 1);
    std::vector<float> noise(44100);
    for (float& sample : noise) sample = fullScale(random);
    EXPECT_LT(SignalAnalysis::peak(driven.run(noise)), 2.0);
    // Reads the earlier impulse response, not the noise run: the self-oscillation must lie between
    // 750 and 1250 Hz.
    EXPECT_NEAR(SignalAnalysis::dominantFrequency(SignalAnalysis::slice(out, 22050, 22050), 44100) / 1000, 1.0, 0.25);
}

TEST(SpWpkorg35, ZeroResonanceIsTheTwoPoleLowPassAndSaturationAddsHarmonics) {
    SoundpipeTestContext context;
    auto korg = SP_FILTER(context, wpkorg35);
    korg.module->cutoff = 1000;
    korg.module->res = 0;
    // Two trapezoidal one-poles in series: unity at DC, each -3 dB at the cutoff.
    EXPECT_NEAR(korg.gainAt(20), 1.0, 0.01);
    EXPECT_NEAR(decibels(korg.gainAt(1000)), -6.02, 0.1);

    auto clean = SP_FILTER(context, wpkorg35);
    auto driven = SP_FILTER(context, wpkorg35);
    // At 5000 Hz both the 200 Hz tone and its 600 Hz harmonic sit well inside the pass band, so
    // the filter barely alters their ratio.
    clean.module->cutoff = driven.module->cutoff = 5000;
    driven.module->saturation = 4;
    EXPECT_LT(thirdHarmonic(clean, 200, 0.5), 1e-4);
    EXPECT_GT(thirdHarmonic(driven, 200, 0.5), 0.02);
}

TEST(SpWpkorg35, ResonanceRaisesThePeakAndTheLoopStaysBoundedAtTwo) {
    SoundpipeTestContext context;
    auto gentle = SP_FILTER(context, wpkorg35);
    auto sharp = SP_FILTER(context, wpkorg35);
    gentle.module->res = 0.5f;
    sharp.module->res = 1.8f;
    EXPECT_GT(sharp.gainAt(1000, 0.1), 2 * gentle.gainAt(1000, 0.1));
    auto edge = SP_FILTER(context, wpkorg35);
    edge.module->res = 2;
    edge.module->saturation = 1;
    // Two seconds give an unstable loop time to grow; 10 is a ceiling on runaway, not an expected
    // level.
    const auto out = edge.run(SignalAnalysis::sine(1000, 44100, 88200));
    EXPECT_LT(SignalAnalysis::peak(out), 10.0);
}

TEST(SpTbvcfAndLpf18, DistortionAddsHarmonics) {
    SoundpipeTestContext context;
    auto clean = SP_FILTER(context, tbvcf);
    auto driven = SP_FILTER(context, tbvcf);
    clean.module->fco = driven.module->fco = 5000;
    clean.module->res = driven.module->res = 0.2f;
    clean.module->dist = 0;
    driven.module->dist = 4;
    EXPECT_GT(thirdHarmonic(driven, 100, 0.5), 2 * thirdHarmonic(clean, 100, 0.5));
    // The ratio alone could pass on two vanishing harmonics, so this also demands an absolute
    // level.
    EXPECT_GT(thirdHarmonic(driven, 100, 0.5), 0.01);

    auto soft = SP_FILTER(context, lpf18);
    auto hard = SP_FILTER(context, lpf18);
    soft.module->cutoff = hard.module->cutoff = 5000;
    soft.module->res = hard.module->res = 0.2f;
    soft.module->dist = 0;
    hard.module->dist = 2;
    EXPECT_GT(thirdHarmonic(hard, 100, 0.5), 2 * thirdHarmonic(soft, 100, 0.5));
    EXPECT_GT(thirdHarmonic(hard, 100, 0.5), 0.05);
}

TEST(SpLpf18, LowPassesAndStaysFiniteWithItsCutoffNearHalfTheRate) {
    SoundpipeTestContext context;
    auto filter = SP_FILTER(context, lpf18);
    filter.module->cutoff = 500;
    filter.module->dist = 0;
    filter.module->res = 0;
    // The probes lie a decade either side of the 500 Hz cutoff.
    EXPECT_GT(filter.gainAt(50, 0.1), 10 * filter.gainAt(5000, 0.1));
    // Retunes the same instance without another init, close to the 22050 Hz limit.
    filter.module->cutoff = 20000;
    filter.module->res = 2;
    const auto out = filter.run(SignalAnalysis::sine(300, 44100, 44100));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}
