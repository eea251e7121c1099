/*
 * Measures three level-driven processors over time: a compressor, an envelope generator and an
 * auto-wah. The compressor is compared with its static curve and, sample by sample, with
 * CompressorModel, which runs in double beside it. The envelope tests turn time constants into
 * sample counts by searching the output for the first crossing of a level. The auto-wah is judged
 * by the spectral centroid of filtered noise. Modules carry followers from sample to sample, so
 * each setting that is measured gets a new instance.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using SignalAnalysis::decibels;

namespace {

// The compressor's published equations in double, as a reference for its dynamics.
struct CompressorModel {
    // The threshold is in decibels, the two times are in seconds and sr is in samples per second.
    double ratio, threshold, attack, release, sr;
    // The envelope is a linear magnitude, while the gain is smoothed in decibels and converted
    // only at the output.
    double envelope = 0, gainDb = 0;
    // The envelope is updated before the gain, so the current sample already affects its own gain;
    // swapping the steps would delay the reaction by one sample.
    double tick(double x) {
        // A magnitude at or above the envelope uses the attack time, a lower one the release time.
        // An attack of 0.01 s at 44100 Hz keeps exp(-1 / 441), about 0.9977, of the old envelope
        // per sample.
        const double c = std::fabs(x) >= envelope ? std::exp(-1 / (sr * attack)) : std::exp(-1 / (sr * release));
        envelope = c * envelope + (1 - c) * std::fabs(x);
        // The guard avoids the logarithm of zero, which would put minus infinity into the
        // calculation; below the threshold the excess is clamped to 0.
        const double excess = envelope > 0 ? std::max(20 * std::log10(envelope) - threshold, 0.0) : 0.0;
        // The gain smoother uses half the attack time in both directions, so release acts only
        // through the envelope.
        const double a = std::exp(-2 / (sr * attack));
        // With ratio 4 and 10 dB of excess the gain heads for (0.25 - 1) * 10 = -7.5 dB; a ratio
        // below 1 gives a boost instead.
        gainDb = a * gainDb + (1 - a) * (1 / ratio - 1) * excess;
        return x * std::pow(10, gainDb / 20);
    }
};

// Samples until the envelope first reaches `level`, from `from` on.
std::size_t firstAtOrAbove(const std::vector<float>& y, double level, std::size_t from = 0) {
    for (std::size_t i = from; i < y.size(); ++i)
        if (y[i] >= level) return i;
    // A level that is never reached yields the length of the signal, far from the sample counts
    // the tests expect.
    return y.size();
}

// The start has no default here: a search from 0 would stop in the silent beginning of the attack,
// which also lies below the decay and release marks.
std::size_t firstAtOrBelow(const std::vector<float>& y, double level, std::size_t from) {
    for (std::size_t i = from; i < y.size(); ++i)
        if (y[i] <= level) return i;
    return y.size();
}

}  // namespace

TEST(SpCompressor, StaticCurveFollowsTheRatioAboveTheThresholdInThreeDecibelSteps) {
    SoundpipeTestContext context;
    for (float ratio : {2.0f, 4.0f, 10.0f, 0.5f}) {
        for (int step = -3; step <= 3; ++step) {
            const double inputDb = -20.0 + 3.0 * step;
            auto compressor = SP_FILTER(context, compressor);
            *compressor.module->ratio = ratio;
            *compressor.module->thresh = -20;
            *compressor.module->atk = 0.01f;
            *compressor.module->rel = 0.01f;
            // A square wave's magnitude is constant, so the follower settles on its amplitude without ripple.
            const auto out = compressor.run(SignalAnalysis::square(100, 44100, 44100, std::pow(10, inputDb / 20)));
            // At -11 dB with ratio 4 the excess is 9 dB, so the output should be -11 - 6.75 =
            // -17.75 dB. With ratio 0.5 the same input rises by 9 dB to -2 dB.
            const double expected = inputDb + (1.0 / ratio - 1.0) * std::max(inputDb + 20.0, 0.0);
            // By sample 40000 about 90 time constants of 441 samples have passed, so only the
            // settled level is measured.
            EXPECT_NEAR(decibels(SignalAnalysis::peak(SignalAnalysis::slice(out, 40000, 4000))), expected, 0.05)
                << ratio << " " << inputDb;
        }
    }
}

TEST(SpCompressor, AttackAndReleaseFollowTheirTimeConstantsOnALevelStep) {
    SoundpipeTestContext context;
    // The second pair has an attack slower than its release, so swapping the two coefficients
    // would not go unnoticed.
    for (const auto& [attack, release] : {std::pair{0.01f, 0.1f}, std::pair{0.05f, 0.02f}}) {
        auto compressor = SP_FILTER(context, compressor);
        *compressor.module->ratio = 4;
        *compressor.module->thresh = -30;
        *compressor.module->atk = attack;
        *compressor.module->rel = release;
        CompressorModel model{4, -30, attack, release, 44100};
        auto in = SignalAnalysis::square(50, 44100, 44100, 0.05);
        const auto loud = SignalAnalysis::square(50, 44100, 22050, 0.8);
        // The loud half second replaces samples 11025 to 33074 and leaves quiet signal on both
        // sides, so a single run contains a step up and a step down.
        std::copy(loud.begin(), loud.end(), in.begin() + 11025);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(compressor.tick(in[i]), model.tick(in[i]), 2e-4) << attack << " " << i;
    }
}

TEST(SpCompressor, StaysFiniteAtTheExtremesTheKernelAllows) {
    SoundpipeTestContext context;
    struct Case {
        float ratio, thresh, atk, rel;
    };
    // With ratio 0.01 the factor 1 / ratio - 1 is 99, so 100 dB of excess asks for 9900 dB of
    // gain, while a float ends near 770 dB. Zero times also test the division in the coefficients.
    for (const Case c : {Case{0.01f, -100, 0, 0}, Case{0.01f, -100, 1, 1}, Case{100, -100, 0, 0}, Case{1, 0, 0, 1}}) {
        auto compressor = SP_FILTER(context, compressor);
        *compressor.module->ratio = c.ratio;
        *compressor.module->thresh = c.thresh;
        *compressor.module->atk = c.atk;
        *compressor.module->rel = c.rel;
        for (float x : SignalAnalysis::sine(1000, 44100, 20000, 1.5)) ASSERT_TRUE(std::isfinite(compressor.tick(x)));
    }
    // Ratio 1 never changes the level.
    auto unity = SP_FILTER(context, compressor);
    *unity.module->thresh = -60;
    // The ratio is left as init set it, so the check depends on a default of 1. An input of 0.5 is
    // about -6 dB, well above the threshold.
    EXPECT_FLOAT_EQ(unity.tick(0.5f), 0.5f);
}

TEST(SpAdsr, SegmentsFollowTheirTimeConstants) {
    const int rate = 48000;
    SoundpipeTestContext context(rate);
    auto adsr = SP_FILTER(context, adsr);
    adsr.module->atk = 0.1f;
    adsr.module->dec = 0.2f;
    adsr.module->sus = 0.5f;
    adsr.module->rel = 0.3f;
    std::vector<float> gate(3 * rate, 1.0f);
    // The gate is open for two seconds and closed for the third.
    std::fill(gate.begin() + 2 * rate, gate.end(), 0.0f);
    const auto y = adsr.run(gate);
    // Comparing a value with itself fails only for NaN.
    EXPECT_EQ(y[0], y[0]);
    // Attack: 1 - e^-1 of the way to the gate after 0.6 atk.
    EXPECT_NEAR(double(firstAtOrAbove(y, 1 - std::exp(-1.0))), 0.6 * 0.1 * rate, 2);
    // Decay: from 0.99 towards the sustain level, 1/e of the remaining distance after dec.
    const std::size_t decayStart = firstAtOrAbove(y, 0.99);
    // The mark is computed from the sample actually found, not from 0.99, so overshoot within one
    // sample does not shift it; it lies near 0.68.
    const double decayMark = 0.5 + (y[decayStart] - 0.5) * std::exp(-1.0);
    EXPECT_NEAR(double(firstAtOrBelow(y, decayMark, decayStart) - decayStart), 0.2 * rate, 2);
    // The attack takes about 0.28 s to reach 0.99, leaving some 8.6 decay constants. The remaining
    // distance is then about 9e-5, just within the tolerance, so a shorter gate or longer decay
    // would fail.
    EXPECT_NEAR(y[2 * rate - 1], 0.5, 1e-4);
    // Release: to 1/e of the sustain level after rel.
    EXPECT_NEAR(double(firstAtOrBelow(y, 0.5 * std::exp(-1.0), 2 * rate) - 2 * rate), 0.3 * rate, 2);
}

TEST(SpAdsr, SilentBeforeTheGateInstantAtZeroOrNegativeTimesAndRisingToASustainAboveOne) {
    SoundpipeTestContext context;
    auto adsr = SP_FILTER(context, adsr);
    EXPECT_EQ(adsr.run(std::vector<float>(100, 0.0f)), std::vector<float>(100, 0.0f));
    adsr.module->atk = 0;
    adsr.module->dec = -1;
    adsr.module->sus = 0.25f;
    adsr.module->rel = 0;
    EXPECT_FLOAT_EQ(adsr.tick(1), 1.0f);  // attack jumps to the gate
    EXPECT_FLOAT_EQ(adsr.tick(1), 0.25f); // decay jumps to the sustain level
    EXPECT_FLOAT_EQ(adsr.tick(0), 0.0f);  // release jumps to 0

    auto rising = SP_FILTER(context, adsr);
    rising.module->atk = 0.001f;
    rising.module->dec = 0.01f;
    // The sustain lies above the attack's peak of 1, so the decay segment has to climb instead of
    // fall.
    rising.module->sus = 3;
    const auto y = rising.run(std::vector<float>(44100, 1.0f));
    EXPECT_NEAR(y.back(), 3.0, 1e-3);
}

TEST(SpAutowah, WahZeroIsTheIdentityAndTheCentroidRisesWithLevelAtWahOne) {
    SoundpipeTestContext context;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> noise(65536);
    for (auto& v : noise) v = uniform(random);

    auto identity = SP_FILTER(context, autowah);
    // The wah field is not set, so the identity also depends on its default.
    for (float x : SignalAnalysis::slice(noise, 0, 4096)) ASSERT_FLOAT_EQ(identity.tick(0.7f * x), 0.7f * x);

    auto centroid = [&](float level) {
        auto wah = SP_FILTER(context, autowah);
        *wah.module->wah = 1;
        *wah.module->level = 1;
        std::vector<float> in(noise.size());
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = level * noise[i];
        const auto out = wah.run(in);
        const auto spectrum = SignalAnalysis::magnitudeSpectrum(SignalAnalysis::slice(out, 32768, 32768), 32768);
        double weighted = 0, total = 0;
        // Starting at bin 1 leaves out any constant offset.
        for (std::size_t k = 1; k < spectrum.size(); ++k) {
            const double power = spectrum[k] * spectrum[k];
            weighted += power * double(k) * 44100.0 / 32768.0;
            total += power;
        }
        // Normalising by total power makes the centroid blind to loudness, so a difference between
        // levels comes from the filter moving.
        return weighted / total;
    };
    const double quiet = centroid(0.05f), medium = centroid(0.3f), loud = centroid(1.0f);
    // Each step up in level must raise the centroid by more than a fifth.
    EXPECT_LT(quiet * 1.2, medium);
    EXPECT_LT(medium * 1.2, loud);
}
