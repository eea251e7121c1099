/*
 * Feeds known signals through Soundpipe's RMS follower one sample at a time and compares the
 * output with the closed form of a one-pole low-pass run on the squared input, followed by a
 * square root. Each tracker keeps its filter state between runs, so a second run continues where
 * the first one stopped. Expected values come from recomputing the pole in double precision.
 */
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Owns the module but only borrows `sp`, so the context must be declared first and outlive the
// tracker.
struct RmsTracker {
    explicit RmsTracker(sp_data* sp, float ihp = 0) : sp(sp) {
        sp_rms_create(&rms);
        // Written between create and init, so init derives its coefficients from this value; zero
        // or less keeps the module's default.
        if (ihp > 0) rms->ihp = ihp;
        sp_rms_init(sp, rms);
    }
    ~RmsTracker() { sp_rms_destroy(&rms); }
    std::vector<float> run(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            float x = in[i];
            sp_rms_compute(sp, rms, &x, &out[i]);
        }
        return out;
    }

    sp_data* sp;
    sp_rms* rms = nullptr;
};

// The one-pole's feedback coefficient for a half-power point, as the module documents it.
double feedbackCoefficient(double ihp, double sampleRate) {
    // b is at least 1, so the root is real and the result is a stable pole. For 10 Hz at 44100 Hz,
    // b is about 1 + 1.015e-6 and the coefficient about 0.998576.
    const double b = 2.0 - std::cos(2.0 * std::numbers::pi * ihp / sampleRate);
    return b - std::sqrt(b * b - 1.0);
}

}  // namespace

TEST(SpRms, DefaultHalfPowerPointIsTenHertz) {
    SoundpipeTestContext context;
    RmsTracker tracker(context.sp);
    EXPECT_FLOAT_EQ(tracker.rms->ihp, 10.0f);
    EXPECT_NEAR(tracker.rms->c2, 0.998576, 1e-6);
    EXPECT_NEAR(tracker.rms->c1 + tracker.rms->c2, 1.0, 1e-7);
}

TEST(SpRms, StepUpAndDownFollowTheOnePoleOnTheSquare) {
    SoundpipeTestContext context;
    RmsTracker tracker(context.sp);
    const double c2 = feedbackCoefficient(10, 44100);
    const auto rise = tracker.run(std::vector<float>(44100, 1.0f));
    // Must follow the rise on the same tracker, since the decay starts from the level left there.
    // Index n has seen n + 1 updates, hence the exponents.
    const auto fall = tracker.run(std::vector<float>(44100, 0.0f));
    const double settled = 1.0 - std::pow(c2, 44100.0);
    for (size_t n : {size_t{0}, size_t{99}, size_t{4409}, size_t{44099}}) {
        EXPECT_NEAR(rise[n], std::sqrt(1.0 - std::pow(c2, n + 1.0)), 1e-4) << "rise at " << n;
        EXPECT_NEAR(fall[n], std::sqrt(settled * std::pow(c2, n + 1.0)), 1e-4) << "fall at " << n;
    }
}

TEST(SpRms, SettlesOnTheRmsOfTheSignal) {
    SoundpipeTestContext context(48000);
    struct Case {
        const char* name;
        std::vector<float> signal;
        double expected;
    };
    const Case cases[] = {
        {"sine 1 kHz, amplitude 1", SignalAnalysis::sine(1000, 48000, 96000, 1.0), std::sqrt(0.5)},
        {"sine 200 Hz, amplitude 0.25", SignalAnalysis::sine(200, 48000, 96000, 0.25), 0.25 * std::sqrt(0.5)},
        {"square 100 Hz, amplitude 0.5", SignalAnalysis::square(100, 48000, 96000, 0.5), 0.5},
        {"constant -0.3", std::vector<float>(96000, -0.3f), 0.3},
    };
    for (const auto& c : cases) {
        RmsTracker tracker(context.sp);
        const auto out = tracker.run(c.signal);
        // Skips 1.5 s of settling. The mean square of the rooted output is the mean of the
        // smoothed square, so ripple does not bias the result.
        const auto tail = SignalAnalysis::slice(out, 72000, 24000);
        EXPECT_NEAR(SignalAnalysis::rms(tail), c.expected, c.expected * 0.01) << c.name;
    }
}

TEST(SpRms, HalfPowerPointIsHonouredBeforeAndAfterInit) {
    SoundpipeTestContext context;
    const std::vector<float> step(2000, 1.0f);
    const double c2 = feedbackCoefficient(100, 44100);

    RmsTracker setBeforeInit(context.sp, 100.0f);
    EXPECT_NEAR(setBeforeInit.rms->c2, c2, 1e-6);
    EXPECT_NEAR(setBeforeInit.run(step)[999], std::sqrt(1.0 - std::pow(c2, 1000.0)), 1e-4);

    RmsTracker setAfterInit(context.sp);
    setAfterInit.rms->ihp = 100.0f;
    // Compute has to notice the change by itself: a pole still at 10 Hz would give about 0.87 here
    // instead of nearly 1.
    EXPECT_NEAR(setAfterInit.run(step)[999], std::sqrt(1.0 - std::pow(c2, 1000.0)), 1e-4);
}

TEST(SpRms, ANonFiniteSampleDoesNotLatch) {
    SoundpipeTestContext context;
    RmsTracker tracker(context.sp);
    tracker.run(std::vector<float>(1000, 0.5f));
    // A NaN kept in the feedback state would spoil every later output, so the ordinary 0.5 at the
    // end checks recovery.
    const auto out = tracker.run({NAN, INFINITY, 0.5f});
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
}
