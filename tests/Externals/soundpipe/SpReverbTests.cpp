/*
 * Renders impulses and sines through two stereo reverbs, sp_zitarev and sp_revsc, and measures
 * decay time per band, wet onset, equaliser gain, dry level and the likeness of the channels. Zita
 * and Costello each own one module and pass it with its compute function to renderStereo. A reverb
 * still holds its tail after a render, so each measurement takes a new instance. Zita's parameters
 * are assigned through pointers in the module, Costello's directly.
 */
#include "ReverbAnalysis.h"
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "StereoModule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Zita {
    explicit Zita(sp_data* sp) : sp(sp) {
        sp_zitarev_create(&module);
        sp_zitarev_init(sp, module);
    }
    ~Zita() { sp_zitarev_destroy(&module); }
    // With right left out, only the left channel is driven, which lets a test tell the wet signal
    // from the dry one.
    StereoRender run(const std::vector<float>& left, const std::vector<float>& right = {}) {
        return renderStereo(sp, module, sp_zitarev_compute, left, right);
    }
    sp_data* sp;
    sp_zitarev* module = nullptr;
};

// Follows the same ownership rule as Zita: the module lives exactly as long as the object, which
// must not be copied.
struct Costello {
    explicit Costello(sp_data* sp) : sp(sp) {
        sp_revsc_create(&module);
        sp_revsc_init(sp, module);
    }
    ~Costello() { sp_revsc_destroy(&module); }
    StereoRender run(const std::vector<float>& left, const std::vector<float>& right = {}) {
        return renderStereo(sp, module, sp_revsc_compute, left, right);
    }
    sp_data* sp;
    sp_revsc* module = nullptr;
};

}  // namespace

TEST(SpZitarev, LowAndMidBandsDecayInTheirT60s) {
    const int rate = 44100;
    struct Case {
        float low, mid, crossover;
    };
    // The crossover is first order, so each band is measured well away from it; the low band spans several
    // periods of the all-passes' group-delay ripple, which lengthens the loops near 0 Hz.
    for (const Case c : {Case{3, 2, 200}, Case{2, 4, 200}, Case{6, 2, 500}}) {
        SoundpipeTestContext context{rate};
        Zita zita{context.sp};
        *zita.module->rt60_low = c.low;
        *zita.module->rt60_mid = c.mid;
        *zita.module->hf_damping = 20000;
        *zita.module->in_delay = 0;
        *zita.module->lf_x = c.crossover;
        // The render lasts 1.2 times the longer T60, so the fall of 60 dB lies inside it: for 6 s
        // that is 7.2 s, or 317,520 samples.
        const auto out = zita.run(impulse(std::size_t(rate * 1.2 * std::max(c.low, c.mid))));
        // The low band ends at 150 Hz, under the lowest crossover of 200 Hz, and the mid band
        // starts at 1500 Hz, three times the highest.
        const auto lowBand = ReverbAnalysis::bandPassed(out.left, rate, 10, 150);
        const auto midBand = ReverbAnalysis::bandPassed(out.left, rate, 1500, 3000);
        EXPECT_NEAR(ReverbAnalysis::decayTime(lowBand, rate), c.low, 0.25 * c.low);
        EXPECT_NEAR(ReverbAnalysis::decayTime(midBand, rate), c.mid, 0.15 * c.mid);
    }
}

TEST(SpZitarev, PreDelayIsTheWetOnsetUpToItsWholeRangeAtHighRates) {
    struct Case {
        int rate;
        float ms;
        std::size_t onset;
    };
    // The onset is rate times ms / 1000: 60 ms at 44.1 kHz is 2646 samples. The 250 ms case
    // expects 8820, which is 200 ms, the top of the range.
    for (const Case c : {Case{44100, 60, 2646}, Case{48000, 200, 9600}, Case{192000, 200, 38400},
                         Case{44100, 250, 8820}, Case{44100, 0, 0}}) {
        SoundpipeTestContext context{c.rate};
        Zita zita{context.sp};
        *zita.module->in_delay = c.ms;
        // Ten samples past the expected onset are enough, and a wet signal that came later than
        // that would leave no onset to find.
        const auto out = zita.run(impulse(c.onset + 10));
        // The right output carries no dry share of a left impulse, so its first sample is the wet onset.
        const auto first = SignalAnalysis::onset(out.right, 0);
        ASSERT_TRUE(first.has_value()) << c.rate << " " << c.ms;
        EXPECT_EQ(*first, c.onset) << c.rate << " " << c.ms;
    }
}

TEST(SpZitarev, EqualizerSectionsSetTheirLevelAtTheirCentre) {
    const int rate = 44100;
    // Uses a new reverb for each reading and measures the last of three seconds, when the build-up
    // is over.
    const auto tone = [&](float level1, float level2, double frequency) {
        SoundpipeTestContext context{rate};
        Zita zita{context.sp};
        *zita.module->eq1_level = level1;
        *zita.module->eq2_level = level2;
        const auto out = zita.run(SignalAnalysis::sine(frequency, rate, 3 * rate, 0.5));
        return SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out.left, 2 * rate, rate), frequency, rate);
    };
    // Dividing by the same reading with both levels at 0 cancels the reverb's own gain at that
    // frequency and leaves the equaliser's. The centres are not set here, so 315 and 1500 Hz rely
    // on the values from init.
    EXPECT_NEAR(SignalAnalysis::decibels(tone(10, 0, 315) / tone(0, 0, 315)), 10.0, 0.1);
    EXPECT_NEAR(SignalAnalysis::decibels(tone(0, -12, 1500) / tone(0, 0, 1500)), -12.0, 0.1);
}

TEST(SpZitarev, MixZeroIsTheDryInputAtTheOutputLevel) {
    SoundpipeTestContext context;
    Zita zita{context.sp};
    *zita.module->mix = 0;
    const auto in = SignalAnalysis::sine(440, 44100, 20000, 0.5);
    const auto out = zita.run(in, in);
    // The level (-20 dB, which the kernels leave alone) fades in from 0 over about a thousand samples.
    for (std::size_t i = 15000; i < in.size(); ++i) ASSERT_NEAR(out.left[i], 0.1 * in[i], 1e-4);
}

TEST(SpZitarev, LeftAndRightTailsAreDecorrelated) {
    SoundpipeTestContext context;
    Zita zita{context.sp};
    const auto out = zita.run(impulse(44100), impulse(44100));
    // Starts 0.2 s in, past the impulse itself, which is the same in both channels and would raise
    // the correlation.
    const auto tailL = SignalAnalysis::slice(out.left, 8820, 30000);
    const auto tailR = SignalAnalysis::slice(out.right, 8820, 30000);
    EXPECT_LT(std::fabs(ReverbAnalysis::correlation(tailL, tailR)), 0.3);
    // A silent tail could pass the correlation check, so the right one must also have some level.
    EXPECT_GT(SignalAnalysis::rms(tailR), 0.0);
}

TEST(SpRevsc, DecayLengthensWithFeedbackAndTheCutoffShortensTheHighBand) {
    const int rate = 44100;
    const auto render = [&](float feedback, float cutoff) {
        SoundpipeTestContext context{rate};
        Costello reverb{context.sp};
        reverb.module->feedback = feedback;
        reverb.module->lpfreq = cutoff;
        return reverb.run(impulse(6 * rate)).left;
    };
    // The trailing underscores avoid the keywords short and long.
    const double short_ = ReverbAnalysis::decayTime(render(0.6f, 10000), rate);
    const double long_ = ReverbAnalysis::decayTime(render(0.9f, 10000), rate);
    // Without this, a decay time of 0 would let the next comparison pass for almost any result.
    EXPECT_GT(short_, 0.0);
    EXPECT_GT(long_, 2 * short_);
    // The 4 to 8 kHz band lies above the 2 kHz cutoff and below the 15 kHz one, so only the first
    // damps it strongly on each pass round the loop.
    const auto high = [&](float cutoff) {
        return ReverbAnalysis::decayTime(ReverbAnalysis::bandPassed(render(0.9f, cutoff), rate, 4000, 8000), rate);
    };
    EXPECT_LT(high(2000), 0.7 * high(15000));
}

TEST(SpRevsc, RendersAreReproducibleAndTheChannelsDiffer) {
    SoundpipeTestContext context;
    // Two instances share one context and must still match exactly, so one's render may not affect
    // the other's, and any random variation inside has to start from the same state.
    Costello a{context.sp}, b{context.sp};
    const auto first = a.run(impulse(44100), impulse(44100));
    const auto second = b.run(impulse(44100), impulse(44100));
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    EXPECT_LT(std::fabs(ReverbAnalysis::correlation(first.left, first.right)), 0.3);
}
