/*
 * Feeds the stereo panner a constant input of 1 on both channels, so that each output is that
 * channel's gain. gainsOf makes one compute call, and the tests compare the gains it returns with
 * closed-form values for each type and with constant total power. Each panner is created, then
 * initialised, and only then has its fields set, because init leaves pan and type at 0.
 */
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Gains {
    float left;
    float right;
};

Gains gainsOf(sp_data* sp, sp_panst* panner) {
    float inL = 1.0f, inR = 1.0f, outL = 0.0f, outR = 0.0f;
    sp_panst_compute(sp, panner, &inL, &inR, &outL, &outR);
    return {outL, outR};
}

}  // namespace

TEST(SpPanst, LawsGiveTheDocumentedChannelGains) {
    SoundpipeTestContext context;
    // A quarter turn. Type 0 maps a pan of -1 to 1 onto angles from 0 to this through (pan + 1) /
    // 2, so pan 0.5 gives 0.75 of it, or gains of about 0.383 and 0.924.
    const double quarter = std::numbers::pi / 2;
    struct Case {
        uint32_t type;
        float pan;
        double left;
        double right;
    };
    // In the linear type 2 the left gain is (1 - pan) / 2, which is 0.75 at pan -0.5.
    const Case cases[] = {
        {0, 0.0f, std::sqrt(0.5), std::sqrt(0.5)},
        {0, -1.0f, 1.0, 0.0},
        {0, 1.0f, 0.0, 1.0},
        {0, 0.5f, std::cos(quarter * 0.75), std::sin(quarter * 0.75)},
        {1, -1.0f, 0.0, 1.0},   // the square-root law is mirrored
        {1, 1.0f, 1.0, 0.0},
        {1, 0.0f, std::sqrt(0.5), std::sqrt(0.5)},
        {2, 0.0f, 0.5, 0.5},
        {2, -0.5f, 0.75, 0.25},
        {3, 0.0f, 1.0, 0.0},
        {3, -1.0f, std::sqrt(0.5), std::sqrt(0.5)},
        {4, 1.0f, 0.0, 1.0},    // the type is taken mod 4
        {6, 0.0f, 0.5, 0.5},
        {1, 2.0f, std::sqrt(1.5), 0.0},  // out of range: no square root of a negative
    };
    for (const auto& c : cases) {
        sp_panst* panner = nullptr;
        sp_panst_create(&panner);
        sp_panst_init(context.sp, panner);
        panner->type = c.type;
        panner->pan = c.pan;
        const Gains g = gainsOf(context.sp, panner);
        EXPECT_NEAR(g.left, c.left, 1e-6) << "type " << c.type << " pan " << c.pan;
        EXPECT_NEAR(g.right, c.right, 1e-6) << "type " << c.type << " pan " << c.pan;
        sp_panst_destroy(&panner);
    }
}

TEST(SpPanst, InitGivesCentredEqualPowerThatKeepsThePowerAcrossPositions) {
    SoundpipeTestContext context;
    sp_panst* panner = nullptr;
    sp_panst_create(&panner);
    sp_panst_init(context.sp, panner);
    EXPECT_EQ(panner->pan, 0.0f);
    EXPECT_EQ(panner->type, 0U);
    // The step is exact in binary, so the loop meets -1, 0 and 1 exactly, in 17 positions.
    for (float pan = -1.0f; pan <= 1.0f; pan += 0.125f) {
        panner->pan = pan;  // a new position every sample takes effect at once
        const Gains g = gainsOf(context.sp, panner);
        EXPECT_NEAR(g.left * g.left + g.right * g.right, 1.0, 1e-6) << pan;
    }
    sp_panst_destroy(&panner);
}

TEST(SpPanst, NeverMixesTheChannelsAndWorksInPlace) {
    SoundpipeTestContext context;
    sp_panst* panner = nullptr;
    sp_panst_create(&panner);
    sp_panst_init(context.sp, panner);
    panner->pan = 0.3f;
    // A silent right input makes any leak from the left show as a non-zero right output. The
    // outputs overwrite the inputs, and pan 0.3 lies at (0.3 + 1) / 2 = 0.65 of the quarter turn.
    float left = 0.8f, right = 0.0f;
    sp_panst_compute(context.sp, panner, &left, &right, &left, &right);
    EXPECT_NEAR(left, 0.8 * std::cos(std::numbers::pi / 2 * 0.65), 1e-6);
    EXPECT_EQ(right, 0.0f);
    sp_panst_destroy(&panner);
}
