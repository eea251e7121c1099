#include "BuiltInEffectTestRig.h"
#include "BuiltInLowPass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kLowPassRate = 44100;

// Steady-state gain in dB of the filter at one frequency, measured on a tone after the filter has settled.
double responseDb(float cutoff, float resonance, double frequency, double rate = kLowPassRate) {
    BuiltInLowPass filter;
    filter.prepare(rate, 512, 1);
    filter.setParameter(BuiltInLowPass::CutoffFrequency, cutoff);
    filter.setParameter(BuiltInLowPass::Resonance, resonance);
    const auto frames = static_cast<std::size_t>(rate);
    const auto out = renderMono(filter, SignalAnalysis::sine(frequency, rate, frames, 0.1));
    return SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, frames / 2, frames / 2), frequency, rate) / 0.1);
}

}  // namespace

TEST(BuiltInLowPass, ResponseAtTheCutoffIsTheResonanceInDecibels) {
    struct Case {
        float cutoff;
        float resonance;
    };
    for (const Case c : {Case{1000, 0}, Case{1000, -3}, Case{1000, -20}, Case{500, 6}, Case{2000, 20}, Case{100, 12},
                         Case{6900, 0}}) {
        EXPECT_NEAR(responseDb(c.cutoff, c.resonance, c.cutoff), c.resonance, 0.1)
            << c.cutoff << " Hz, " << c.resonance << " dB";
    }
}

TEST(BuiltInLowPass, PassesLowFrequenciesAndFallsTwelveDecibelsPerOctaveAbove) {
    struct Case {
        double frequency;
        double lowDb;
        double highDb;
    };
    // Cutoff 1 kHz, resonance -3 dB (close to the flattest response).
    const Case cases[] = {
        {50, -0.1, 0.1},
        {200, -0.2, 0.2},
        {4000, -25.5, -22.5},
        {8000, -40, -34},
        {16000, -60, -45},
    };
    for (const auto& c : cases) {
        const double db = responseDb(1000, -3, c.frequency);
        EXPECT_GE(db, c.lowDb) << c.frequency << " Hz";
        EXPECT_LE(db, c.highDb) << c.frequency << " Hz";
    }
}

TEST(BuiltInLowPass, ResonancePeaksAtTheCutoff) {
    // With 20 dB of resonance the response around the cutoff is highest at the cutoff itself.
    const double atCutoff = responseDb(1000, 20, 1000);
    for (double ratio : {0.8, 0.9, 0.95, 1.05, 1.1, 1.25}) {
        EXPECT_LT(responseDb(1000, 20, 1000 * ratio), atCutoff - 0.1) << ratio;
    }
    EXPECT_NEAR(atCutoff, 20, 0.1);
    EXPECT_GT(atCutoff - responseDb(1000, 20, 100), 19.5);
}

TEST(BuiltInLowPass, ChangesTakeEffectAtTheNextBlockAndChannelsAreIndependent) {
    BuiltInLowPass filter;
    filter.prepare(kLowPassRate, 256, 2);
    filter.setParameter(BuiltInLowPass::CutoffFrequency, 8000);
    const auto tone = SignalAnalysis::sine(2000, kLowPassRate, 22050, 0.5);
    const Channels before = renderThrough(filter, {tone, std::vector<float>(tone.size(), 0.0f)}, 256);
    EXPECT_NEAR(SignalAnalysis::rms(SignalAnalysis::slice(before[0], 11025, 11025)), 0.5 / std::sqrt(2.0), 0.02);
    for (float v : before[1]) ASSERT_EQ(v, 0.0f);

    filter.setParameter(BuiltInLowPass::CutoffFrequency, 200);
    const Channels after = renderThrough(filter, {tone, tone}, 256);
    // Two octaves and more above the cutoff: about -28 dB.
    EXPECT_LT(SignalAnalysis::rms(SignalAnalysis::slice(after[0], 11025, 11025)), 0.5 / std::sqrt(2.0) * 0.05);
    // Once the first channel's earlier state has died away both channels agree.
    for (std::size_t i = 11025; i < tone.size(); ++i) ASSERT_NEAR(after[0][i], after[1][i], 1e-6) << i;
}

// Channels are processed two at a time; each must come out bit for bit as it does through a filter of its own,
// for the paired channels and the odd one, across block lengths and settings changed between blocks.
TEST(BuiltInLowPass, EachChannelComesOutExactlyAsThroughAFilterOfItsOwn) {
    const Channels input = {SignalAnalysis::sine(55, kLowPassRate, 3000, 0.9), SignalAnalysis::sine(3100, kLowPassRate, 3000, 0.4),
                            SignalAnalysis::sine(220, kLowPassRate, 3000, 0.7, 1.0)};
    struct Setting {
        float cutoff, resonance;
    };
    for (uint32_t block : {1u, 7u, 256u, 1000u}) {
        SCOPED_TRACE(block);
        BuiltInLowPass together;
        together.prepare(kLowPassRate, 1024, 3);
        BuiltInLowPass alone[3];
        for (auto& filter : alone) filter.prepare(kLowPassRate, 1024, 1);
        Channels outTogether(3), outAlone(3);
        for (Setting s : {Setting{44100, 0}, Setting{800, 12}, Setting{5000, -3}}) {
            for (BuiltInEffect* filter : {static_cast<BuiltInEffect*>(&together), static_cast<BuiltInEffect*>(&alone[0]),
                                          static_cast<BuiltInEffect*>(&alone[1]), static_cast<BuiltInEffect*>(&alone[2])}) {
                filter->setParameter(BuiltInLowPass::CutoffFrequency, s.cutoff);
                filter->setParameter(BuiltInLowPass::Resonance, s.resonance);
            }
            const Channels part = renderThrough(together, input, block);
            for (std::size_t c = 0; c < 3; ++c) {
                outTogether[c].insert(outTogether[c].end(), part[c].begin(), part[c].end());
                const auto one = renderMono(alone[c], input[c], block);
                outAlone[c].insert(outAlone[c].end(), one.begin(), one.end());
            }
        }
        EXPECT_EQ(outTogether, outAlone);
    }
}

TEST(BuiltInLowPass, ProcessesInPlaceAndStaysStableAtExtremes) {
    BuiltInLowPass reference;
    BuiltInLowPass inPlace;
    for (BuiltInLowPass* f : {&reference, &inPlace}) {
        f->prepare(kLowPassRate, 512, 1);
        f->setParameter(BuiltInLowPass::CutoffFrequency, 10);
        f->setParameter(BuiltInLowPass::Resonance, 40);
    }
    const auto noise = SignalAnalysis::square(37, kLowPassRate, 44100, 0.9);
    const auto expected = renderMono(reference, noise);
    std::vector<float> buffer = noise;
    float* channel = buffer.data();
    const float* input = buffer.data();
    inPlace.process(&input, &channel, static_cast<uint32_t>(buffer.size()));
    EXPECT_EQ(buffer, expected);
    for (float v : expected) ASSERT_TRUE(std::isfinite(v));

    reference.setParameter(BuiltInLowPass::CutoffFrequency, 22050);
    for (float v : renderMono(reference, noise)) ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 1000);
}

// Automation may move the cutoff every few samples, as far as it likes: the filter must not run away.
TEST(BuiltInLowPass, StaysBoundedWhenTheCutoffJumpsEveryFewSamples) {
    for (float resonance : {0.0f, 19.0f, 40.0f}) {
        for (uint32_t every : {1u, 10u}) {
            SCOPED_TRACE(testing::Message() << resonance << " dB, a new cutoff every " << every << " samples");
            BuiltInLowPass filter;
            filter.prepare(kLowPassRate, 512, 1);
            filter.setParameter(BuiltInLowPass::Resonance, resonance);
            const auto input = SignalAnalysis::square(55, kLowPassRate, 22050, 0.5);
            uint32_t seed = 12345;
            double peak = 0;
            for (std::size_t from = 0; from < input.size(); from += every) {
                seed = seed * 1664525u + 1013904223u;
                filter.setParameter(BuiltInLowPass::CutoffFrequency, (seed >> 8) % 2 ? 30.0f : 20000.0f);
                float out[16];
                const float* in = input.data() + from;
                float* channel = out;
                filter.process(&in, &channel, every);
                for (uint32_t i = 0; i < every; ++i) peak = std::max(peak, double(std::abs(out[i])));
            }
            // The steady peak at the cutoff is 10^(resonance / 20) times the input; jumps may add a few times that.
            EXPECT_LT(peak, 0.5 * std::pow(10.0, resonance / 20.0) * 4 + 1);
        }
    }
}
