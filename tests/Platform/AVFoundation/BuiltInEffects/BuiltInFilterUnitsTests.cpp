/*
 * Measures the high-pass and shelving filters by playing sine tones through them, and stresses
 * these and the low-pass with random settings. `unit` builds a filter with its two parameters set,
 * and `responseDb` prepares it, plays a tone and returns the gain at that frequency. Each
 * measurement uses a new filter, so no state is left over from another tone.
 */
#include "BuiltInEffectTestRig.h"
#include "BuiltInHighPass.h"
#include "BuiltInHighShelf.h"
#include "BuiltInLowPass.h"
#include "BuiltInLowShelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Steady-state gain in dB of `filter` at one frequency: half a second to settle, half a second measured.
double responseDb(BuiltInEffect& filter, double frequency, double rate = 44100) {
    filter.prepare(rate, 512, 1);
    // As many frames as the rate has per second, hence one second of signal.
    const auto frames = static_cast<std::size_t>(rate);
    const auto out = renderMono(filter, SignalAnalysis::sine(frequency, rate, frames, 0.1));
    // Dividing by the input's amplitude of 0.1 leaves the gain alone: an output of 0.2 reads as
    // about 6 dB.
    return SignalAnalysis::decibels(
        SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, frames / 2, frames / 2), frequency, rate) / 0.1);
}

// Relies on id 0 being the cutoff and id 1 the resonance or gain in each filter. The result is not
// yet prepared; `responseDb` does that.
template <typename Unit>
std::unique_ptr<Unit> unit(float cutoff, float second) {
    auto u = std::make_unique<Unit>();
    u->setParameter(0, cutoff);
    u->setParameter(1, second);
    return u;
}

}  // namespace

TEST(BuiltInHighPass, IsTheResonanceInDecibelsAtItsCutoffAndPassesHighFrequencies) {
    for (const auto& [cutoff, resonance] : {std::pair{1000.0f, 0.0f}, std::pair{1000.0f, -3.0f}, std::pair{200.0f, 12.0f},
                                            std::pair{5000.0f, 20.0f}, std::pair{80.0f, -20.0f}}) {
        EXPECT_NEAR(responseDb(*unit<BuiltInHighPass>(cutoff, resonance), cutoff), resonance, 0.1) << cutoff;
    }
    // Near-flat resonance: high frequencies pass, and the stop band falls 12 dB per octave.
    EXPECT_NEAR(responseDb(*unit<BuiltInHighPass>(500, -3), 8000), 0.0, 0.1);
    // 250 and 125 Hz lie three and four octaves below the cutoff, far enough down for the slope to
    // be straight: about -36 and -48 dB, which differ by 12.
    const double octaveDown = responseDb(*unit<BuiltInHighPass>(2000, -3), 250);
    const double twoOctavesDown = responseDb(*unit<BuiltInHighPass>(2000, -3), 125);
    EXPECT_NEAR(octaveDown - twoOctavesDown, 12.0, 0.3);
}

TEST(BuiltInHighPass, ResonancePeaksAtTheCutoff) {
    const double atCutoff = responseDb(*unit<BuiltInHighPass>(1000, 20), 1000);
    // Ratios on both sides of 1 show that the peak is at the cutoff and not merely near it.
    for (double ratio : {0.8, 0.95, 1.05, 1.25}) {
        EXPECT_LT(responseDb(*unit<BuiltInHighPass>(1000, 20), 1000 * ratio), atCutoff - 0.1) << ratio;
    }
}

TEST(BuiltInShelves, EachHasItsGainOnItsSideUnityOnTheOtherAndHalfAtTheCutoff) {
    struct Case {
        bool low;
        float cutoff;
        float gain;
        double rate;
    };
    for (const Case c : {Case{true, 80, 12, 44100}, Case{true, 200, -24, 48000}, Case{true, 100, 40, 96000},
                         Case{false, 10000, 12, 44100}, Case{false, 2000, -40, 48000}, Case{false, 12000, 6, 96000}}) {
        auto make = [&]() -> std::unique_ptr<BuiltInEffect> {
            if (c.low) return unit<BuiltInLowShelf>(c.cutoff, c.gain);
            return unit<BuiltInHighShelf>(c.cutoff, c.gain);
        };
        // A tone must stay below half the sample rate, hence the cap: for a 10000 Hz shelf at
        // 44100, ten times the cutoff would be 100000, so 19845 is used instead. A low shelf at 80
        // Hz is measured at 4 Hz.
        const double shelfSide = c.low ? c.cutoff / 20.0 : std::min(c.cutoff * 10.0, c.rate * 0.45);
        const double otherSide = c.low ? c.cutoff * 20.0 : c.cutoff / 20.0;
        // A 40 dB shelf reaches its full gain only far from the cutoff.
        const double tolerance = std::abs(c.gain) > 30 ? 0.6 : 0.15;
        EXPECT_NEAR(responseDb(*make(), shelfSide, c.rate), c.gain, tolerance) << c.low << " " << c.cutoff;
        EXPECT_NEAR(responseDb(*make(), otherSide, c.rate), 0.0, tolerance) << c.low << " " << c.cutoff;
        // Half is meant in decibels: a 12 dB shelf is at 6 dB at its cutoff, and one of -24 dB is
        // at -12 dB.
        EXPECT_NEAR(responseDb(*make(), c.cutoff, c.rate), c.gain / 2, 0.1) << c.low << " " << c.cutoff;
    }
}

TEST(BuiltInFilterUnits, StayFiniteWithCutoffAndGainJumpingEveryFewFrames) {
    std::unique_ptr<BuiltInEffect> units[] = {std::make_unique<BuiltInLowPass>(), std::make_unique<BuiltInHighPass>(),
                                              std::make_unique<BuiltInLowShelf>(), std::make_unique<BuiltInHighShelf>()};
    // A fixed seed makes each run draw the same settings and samples. The generator is shared by
    // all units, so reordering them changes what the later ones receive.
    std::minstd_rand random(3);
    for (auto& u : units) {
        for (double rate : {44100.0, 48000.0, 96000.0}) {
            u->prepare(rate, 64, 3);
            std::vector<std::vector<float>> channels(3, std::vector<float>(64));
            std::vector<float*> pointers{channels[0].data(), channels[1].data(), channels[2].data()};
            for (int block = 0; block < 500; ++block) {
                // Limits come from the unit's own table, so the same loop covers a resonance of
                // -20 to 40 dB and a shelf gain of -40 to 40 dB.
                const auto& cutoff = u->parameters()[0];
                const auto& second = u->parameters()[1];
                u->setParameter(0, std::uniform_real_distribution<float>(cutoff.minValue, cutoff.maxValue)(random));
                u->setParameter(1, std::uniform_real_distribution<float>(second.minValue, second.maxValue)(random));
                // Never more than the 64 frames announced to `prepare`.
                const uint32_t frames = std::uniform_int_distribution<uint32_t>(1, 64)(random);
                for (auto& ch : channels)
                    for (uint32_t i = 0; i < frames; ++i) ch[i] = std::uniform_real_distribution<float>(-1, 1)(random);
                // Channel 2 repeats channel 1 so that their outputs can be compared exactly. Where
                // channels are handled in pairs, the third is the one left over and must still
                // give the same result.
                channels[2] = channels[1];
                // Input and output are the same buffers, so this covers processing in place too.
                u->process(pointers.data(), pointers.data(), frames);
                for (uint32_t i = 0; i < frames; ++i) {
                    for (auto& ch : channels) {
                        // Subnormal values are refused because arithmetic on them is slow on many
                        // processors; an exact zero is classed separately and passes.
                        ASSERT_TRUE(std::isfinite(ch[i]) && std::fpclassify(ch[i]) != FP_SUBNORMAL);
                        ASSERT_LT(std::abs(ch[i]), 1e4f);
                    }
                    ASSERT_EQ(channels[2][i], channels[1][i]);
                }
            }
        }
    }
}
