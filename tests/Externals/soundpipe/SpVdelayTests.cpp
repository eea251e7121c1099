/*
 * Drives Soundpipe's variable delay with impulses and steady input, and checks where and how
 * strongly the sound returns. Delay times are set in seconds on the module after init, which fixes
 * the maximum. The ring and feedback persist between ticks, so several tests depend on what
 * earlier ticks left behind.
 */
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Vdelay {
    Vdelay(sp_data* sp, float maxdel) : sp(sp) {
        sp_vdelay_create(&module);
        sp_vdelay_init(sp, module, maxdel);
    }
    ~Vdelay() { sp_vdelay_destroy(&module); }
    float tick(float x) {
        float y = 0;
        sp_vdelay_compute(sp, module, &x, &y);
        return y;
    }
    std::vector<float> impulseResponse(std::size_t frames) {
        std::vector<float> out(frames);
        for (std::size_t i = 0; i < frames; ++i) out[i] = tick(i == 0 ? 1.0f : 0.0f);
        return out;
    }
    sp_data* sp;
    sp_vdelay* module = nullptr;
};

}  // namespace

TEST(SpVdelay, WholeSampleDelaysReturnTheImpulseAloneAtTheirTime) {
    struct Case {
        int rate;
        float maxdel, del;
        std::size_t expectedAt;
    };
    // The longest delay is a full delay, and one beyond it acts as the longest.
    for (const Case c : {Case{44100, 10, 0.25f, 11025}, Case{1000, 10, 10, 10000}, Case{1000, 10, 12, 10000},
                         Case{1000, 1, 0, 0}, Case{1000, 1, -3, 0}}) {
        SoundpipeTestContext context{c.rate};
        Vdelay delay{context.sp, c.maxdel};
        delay.module->del = c.del;
        // Runs 100 frames past the expected arrival, so a stray second echo would be caught too.
        const auto out = delay.impulseResponse(c.expectedAt + 100);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], i == c.expectedAt ? 1.0f : 0.0f, 1e-6) << c.del << " at " << i;
    }
}

TEST(SpVdelay, FractionalDelayInterpolatesSymmetricallyBetweenNeighbours) {
    SoundpipeTestContext context{1000};
    Vdelay delay{context.sp, 1};
    // 10.5 samples at this rate. Halfway between samples the four-point weights are -1/16, 9/16,
    // 9/16 and -1/16, which sum to 1.
    delay.module->del = 0.0105f;
    const auto out = delay.impulseResponse(30);
    EXPECT_NEAR(out[10], 0.5625, 1e-4);
    EXPECT_NEAR(out[11], 0.5625, 1e-4);
    EXPECT_NEAR(out[9], -0.0625, 1e-4);
    EXPECT_NEAR(out[12], -0.0625, 1e-4);
}

TEST(SpVdelay, FeedbackEchoesDecayByItsRatio) {
    SoundpipeTestContext context{1000};
    Vdelay delay{context.sp, 1};
    delay.module->del = 0.01f;
    delay.module->feedback = 0.5f;
    // The last output joins the next sample written, so each round trip is one sample longer than the delay.
    const auto out = delay.impulseResponse(45);
    EXPECT_NEAR(out[10], 1.0, 1e-6);
    EXPECT_NEAR(out[21], 0.5, 1e-6);
    EXPECT_NEAR(out[32], 0.25, 1e-6);
    EXPECT_NEAR(out[43], 0.125, 1e-6);
    // The echoes' squares sum to 1.328125; energy at any other frame would raise the result. The
    // next echo, at 54, falls outside the run.
    EXPECT_NEAR(SignalAnalysis::rms(out), std::sqrt((1 + 0.25 + 0.0625 + 0.015625) / 45.0), 1e-6);
}

TEST(SpVdelay, DelaysBelowOneSampleNeverReadTheOldEndOfTheRing) {
    SoundpipeTestContext context{1000};
    Vdelay delay{context.sp, 0.05f};
    delay.module->del = 0.0004f;
    // The ring spans about 50 samples, so 200 ones fill it completely. Three zeros then clear the
    // interpolator's recent neighbours, and any later non-zero output must come from the oldest
    // samples still in the ring.
    for (int i = 0; i < 200; ++i) delay.tick(1.0f);
    for (int i = 0; i < 3; ++i) delay.tick(0.0f);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(delay.tick(0.0f), 0.0f) << i;
}

TEST(SpVdelay, ResetSilencesTheRingAndLaterSoundsAreDelayedAsBefore) {
    SoundpipeTestContext context{1000};
    Vdelay delay{context.sp, 1};
    delay.module->del = 0.1f;
    delay.tick(1.0f);
    sp_vdelay_reset(context.sp, delay.module);
    // Without the reset, the impulse would emerge about 100 samples later, within these 150.
    for (int i = 0; i < 150; ++i) ASSERT_EQ(delay.tick(0.0f), 0.0f);
    // The delay time is not set again, so the echo at 100 shows that reset left it alone.
    const auto out = delay.impulseResponse(120);
    EXPECT_NEAR(out[100], 1.0f, 1e-6);
}
