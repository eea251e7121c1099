#include "ReverbAnalysis.h"
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One all-pass or comb for a test, initialised with a loop time.
template <typename Module>
struct Schroeder {
    using Init = int (*)(sp_data*, Module*, SPFLOAT);
    using Compute = int (*)(sp_data*, Module*, SPFLOAT*, SPFLOAT*);
    Schroeder(sp_data* sp, int (*create)(Module**), Init init, Compute compute, int (*destroy)(Module**),
              float looptime)
        : sp(sp), compute(compute), destroy(destroy) {
        create(&module);
        init(sp, module, looptime);
    }
    ~Schroeder() { destroy(&module); }
    std::vector<float> impulseResponse(std::size_t frames) {
        std::vector<float> out(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            float x = i == 0 ? 1.0f : 0.0f;
            compute(sp, module, &x, &out[i]);
        }
        return out;
    }
    sp_data* sp;
    Compute compute;
    int (*destroy)(Module**);
    Module* module = nullptr;
};

#define SCHROEDER(context, name, looptime)                                                                   \
    Schroeder<sp_##name>((context).sp, sp_##name##_create, sp_##name##_init, sp_##name##_compute,            \
                         sp_##name##_destroy, looptime)

}  // namespace

TEST(SpComb, EchoesEveryLoopDecayingBy0001PerRevtime) {
    struct Case {
        float looptime, revtime;
    };
    const int rate = 10000;
    for (const Case c : {Case{0.01f, 1.0f}, Case{0.05f, 0.5f}, Case{0.0123f, 2.0f}}) {
        SoundpipeTestContext context{rate};
        auto comb = SCHROEDER(context, comb, c.looptime);
        comb.module->revtime = c.revtime;
        const auto out = comb.impulseResponse(std::size_t(rate * c.revtime * 1.5));
        const std::size_t loop = std::size_t(std::lround(c.looptime * rate));
        const double g = std::pow(0.001, double(loop) / rate / c.revtime);
        for (std::size_t n = 1; n <= 4; ++n) {
            EXPECT_NEAR(out[n * loop], std::pow(g, double(n - 1)), 1e-5) << c.looptime;
            EXPECT_EQ(out[n * loop - 1], 0.0f);
        }
        // Sparse echoes make a stepped decay curve; the echo levels above are the exact check.
        EXPECT_NEAR(ReverbAnalysis::decayTime(out, rate), c.revtime, 0.1 * c.revtime);
    }
}

TEST(SpAllpass, IsFlatWithin01DbAndDecaysByItsRevtime) {
    const int rate = 10000;
    for (const float looptime : {0.01f, 0.037f}) {
        SoundpipeTestContext context{rate};
        auto allpass = SCHROEDER(context, allpass, looptime);
        allpass.module->revtime = 0.5f;
        const auto out = allpass.impulseResponse(1 << 15);
        const auto db = ReverbAnalysis::magnitudeDb(out, 1 << 15);
        const auto [low, high] = std::minmax_element(db.begin(), db.end());
        EXPECT_LT(std::fabs(*low), 0.1);
        EXPECT_LT(std::fabs(*high), 0.1);
        // The echoes after the direct -g decay like the comb's.
        EXPECT_NEAR(ReverbAnalysis::decayTime(std::span(out).subspan(1), rate), 0.5, 0.05);
    }
}

TEST(SpSchroeder, LoopTimesAreHeldBetweenOneSampleAndTheirMaximum) {
    SoundpipeTestContext context{1000};
    for (const float looptime : {0.0f, -1.0f, 0.0004f, NAN}) {
        auto comb = SCHROEDER(context, comb, looptime);
        EXPECT_EQ(comb.module->line.size, 1u) << looptime;
        auto allpass = SCHROEDER(context, allpass, looptime);
        EXPECT_EQ(allpass.module->line.size, 1u) << looptime;
    }
    auto longest = SCHROEDER(context, comb, 1e9f);
    EXPECT_EQ(longest.module->line.size, std::size_t(SP_LOOPTIME_MAX * 1000));
}

TEST(SpSchroeder, RevtimeAtOrBelowZeroLeavesNoEchoes) {
    SoundpipeTestContext context{1000};
    for (const float revtime : {0.0f, -2.0f}) {
        auto comb = SCHROEDER(context, comb, 0.01f);
        comb.module->revtime = revtime;
        const auto out = comb.impulseResponse(100);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i == 10 ? 1.0f : 0.0f) << revtime;
        auto allpass = SCHROEDER(context, allpass, 0.01f);
        allpass.module->revtime = revtime;
        const auto through = allpass.impulseResponse(100);
        for (std::size_t i = 0; i < through.size(); ++i) ASSERT_EQ(through[i], i == 10 ? 1.0f : 0.0f);
    }
}

#undef SCHROEDER

namespace {

std::vector<float> jcrevImpulseResponse(int rate, std::size_t frames) {
    SoundpipeTestContext context{rate};
    sp_jcrev* reverb = nullptr;
    sp_jcrev_create(&reverb);
    sp_jcrev_init(context.sp, reverb);
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float x = i == 0 ? 1.0f : 0.0f;
        sp_jcrev_compute(context.sp, reverb, &x, &out[i]);
    }
    sp_jcrev_destroy(&reverb);
    return out;
}

}  // namespace

// The output is what the four combs were written one sample earlier: the all-pass chain's output (0.06 through
// three gains of -0.7 on the first sample) comes out four times over at sample 1, and the next all-pass echo
// only after the shortest all-pass (37 samples).
TEST(SpJcrev, TheAllPassChainIsHeardFromTheSecondSample) {
    const auto out = jcrevImpulseResponse(44100, 64);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 4 * 0.06 * std::pow(-0.7, 3), 1e-7);
    EXPECT_TRUE(SignalAnalysis::isSilent(SignalAnalysis::slice(out, 2, 36), 0));
    EXPECT_NE(out[38], 0.0f);
}

// The chain is an all-pass, so the response's energy is the chain's (0.06^2) times that of the four combs'
// summed written sequences: each comb writes the impulse once and then g^k at every loop; their echoes never
// coincide within the response (the loops share no factor over this span). 16 + sum g^2 / (1 - g^2), about
// 3.5 dB above summing only what leaves the combs.
TEST(SpJcrev, TheResponseCarriesTheEnergyOfEveryWrittenEcho) {
    const auto out = jcrevImpulseResponse(44100, 6 * 44100);
    double energy = 0.0;
    for (float x : out) energy += double(x) * x;
    double combs = 16.0;
    for (double g : {0.802, 0.773, 0.753, 0.733}) combs += g * g / (1.0 - g * g);
    EXPECT_NEAR(energy, 0.06 * 0.06 * combs, 0.01 * 0.06 * 0.06 * combs);
}

TEST(SpJcrev, DecaysFromItsFixedSampleLengths) {
    std::vector<double> decays;
    for (const int rate : {44100, 22050}) decays.push_back(ReverbAnalysis::decayTime(jcrevImpulseResponse(rate, 6 * 44100), rate));
    // The slowest comb (0.802 over 1601 samples) sets about 1.1 s at 44.1 kHz; half the rate, twice the time.
    EXPECT_NEAR(decays[0], 1.1, 0.25);
    EXPECT_NEAR(decays[1] / decays[0], 2.0, 0.1);
}
