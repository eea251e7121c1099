/*
 * Feeds known signals through an amplitude tracker kernel and checks the levels, the threshold
 * callback and the copied output. Mode 0 reports the last running RMS of a call, mode 1 the
 * largest, and mode 2 the highest absolute sample. RMS followers carry their state from call to
 * call until another init, while the reported level belongs to the latest call alone. Expected
 * levels come from the follower's time constant or from Soundpipe followers stepped beside the
 * kernel.
 */
#include "SXAmplitudeTrackerDSPKernel.h"

#include "KernelBuffers.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTrackerRate = 44100;

// A kernel with its own buffers; `feed` fills every channel and renders the whole buffer in one call.
struct Tracker {
    explicit Tracker(int channels, UInt32 frames = 512, float halfPowerPoint = 10)
        : buffers(UInt32(channels), frames) {
        kernel.setHalfPowerPoint(halfPowerPoint);
        kernel.init(channels, kTrackerRate);
        kernel.setBuffers(buffers.inList(), buffers.outList());
        // The callback holds this object's address, so a Tracker must stay where it was built;
        // copying or moving one would leave the callback recording into the old object.
        kernel.setThresholdCallback([this](bool above) { calls.push_back(above); });
    }
    void feed(float level) {
        buffers.fill(level);
        kernel.process(UInt32(buffers.in[0].size()), 0);
    }
    void feed(const std::vector<float>& signal) {
        // The signal must be as long as the buffers made in the constructor. A longer one could
        // make the channel reallocate, leaving the kernel with old pointers, and would run past
        // the output.
        for (auto& channel : buffers.in) channel = signal;
        kernel.process(UInt32(signal.size()), 0);
    }

    SXAmplitudeTrackerDSPKernel kernel;
    KernelBuffers buffers;
    std::vector<bool> calls;
};

// The one-pole follower's time constant in samples for a half-power point.
double timeConstant(double halfPowerPoint) {
    // The follower's pole is p = b - sqrt(b * b - 1), and its mean square decays as p to the power
    // n, which equals exp(-n / tau) for tau = -1 / ln p. At 10 Hz and 44100 samples a second, tau
    // is about 702 samples.
    const double b = 2 - std::cos(2 * M_PI * halfPowerPoint / kTrackerRate);
    return -1 / std::log(b - std::sqrt(b * b - 1));
}

TEST(SXAmplitudeTrackerDSPKernel, EachModeMeasuresItsLevelOfAKnownSine) {
    // Two seconds of a 0.5 sine at 441 Hz: the running RMS settles at 0.5 / sqrt 2 with a small ripple.
    const auto tone = SignalAnalysis::sine(441, kTrackerRate, 88200, 0.5);
    struct Case {
        int mode;
        double expected;
        double tolerance;
    };
    // Peak mode can be held to 1e-6 because a 441 Hz cycle is exactly 100 samples long, so a
    // sample lands on the crest. The RMS modes need the looser bound for their ripple.
    for (auto c : {Case{0, 0.5 / std::sqrt(2.0), 0.004}, Case{1, 0.5 / std::sqrt(2.0), 0.004}, Case{2, 0.5, 1e-6}}) {
        SCOPED_TRACE(c.mode);
        Tracker t(2, 88200);
        t.kernel.setMode(c.mode);
        t.feed(tone);
        EXPECT_NEAR(t.kernel.leftAmplitude(), c.expected, c.tolerance);
        EXPECT_EQ(t.kernel.leftAmplitude(), t.kernel.rightAmplitude());
    }
}

// On a falling level the last RMS of a call is below the largest.
TEST(SXAmplitudeTrackerDSPKernel, RmsReportsTheLastValueAndMaxRmsTheLargest) {
    std::vector<float> fall(4096, 0.0f);
    std::fill(fall.begin(), fall.begin() + 2048, 1.0f);
    Tracker rms(2, 4096), maxRMS(2, 4096);
    maxRMS.kernel.setMode(1);
    rms.feed(fall);
    maxRMS.feed(fall);
    const double tau = timeConstant(10);
    // With tau near 702 the mean square reaches 1 - exp(-2.92) = 0.946, an RMS of about 0.973.
    const double risen = std::sqrt(1 - std::exp(-2048 / tau));  // the mean square after 2048 samples of 1
    EXPECT_NEAR(maxRMS.kernel.leftAmplitude(), risen, 1e-3);
    // The root of a decaying mean square decays half as fast, hence 2 * tau: 0.973 * exp(-1.46) is
    // about 0.23.
    EXPECT_NEAR(rms.kernel.leftAmplitude(), risen * std::exp(-2048 / (2 * tau)), 1e-3);  // then 2048 of 0
}

// The kernel follows a whole call at once. After every call it must report bit for bit what followers stepped
// sample by sample report, in each mode and layout, for any call length, through bad samples and a fall in level.
TEST(SXAmplitudeTrackerDSPKernel, EachCallReportsExactlyWhatASampleBySampleFollowerReports) {
    std::vector<float> signal = SignalAnalysis::sine(97, kTrackerRate, 3000, 0.8);
    for (std::size_t f = 2000; f < signal.size(); ++f) signal[f] *= 0.01f;
    signal[700] = NAN;
    signal[701] = INFINITY;
    signal[1500] = -INFINITY;
    for (int mode : {0, 1, 2})
        for (int channels : {1, 2, 3})
            for (uint32_t call : {1u, 7u, 333u}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << channels << " channels, calls of " << call);
                Tracker t(channels, call);
                t.kernel.setMode(mode);
                sp_data* sp = nullptr;
                sp_create(&sp);
                sp->sr = int(kTrackerRate);
                sp_rms* followers[2] = {};
                for (auto*& rms : followers) {
                    sp_rms_create(&rms);
                    // Soundpipe's init sets a half-power point of 10 Hz, which is also Tracker's
                    // default, so both sides follow at the same speed. The sample rate must be set
                    // before this, as the coefficients derive from it.
                    sp_rms_init(sp, rms);
                }
                // Only full calls are rendered; with calls of 333, nine of them cover 2997 of the
                // 3000 samples.
                for (std::size_t from = 0; from + call <= signal.size(); from += call) {
                    // The expected levels start again at 0 in each call, while the followers keep
                    // their history across calls.
                    float expected[2] = {0, 0};
                    for (int c = 0; c < channels; ++c)
                        for (uint32_t f = 0; f < call; ++f) {
                            // The right side gets the signal inverted and at half level, so
                            // swapped channels or a lost absolute value would show.
                            float x = signal[from + f] * (c == 0 ? 1.0f : -0.5f);
                            t.buffers.in[c][f] = x;
                            // A third channel is filled but has no follower and no expected level:
                            // only the first two channels are measured.
                            if (c > 1) continue;
                            float value = 0;
                            if (mode == 2) {
                                // The running maximum has to be the first argument. std::max
                                // returns its first argument when the comparison with NaN is
                                // false, so a bad sample is passed over instead of sticking.
                                expected[c] = std::max(expected[c], std::fabs(x));
                                continue;
                            }
                            sp_rms_compute(sp, followers[c], &x, &value);
                            expected[c] = mode == 0 ? value : std::max(expected[c], value);
                        }
                    t.kernel.process(call, 0);
                    ASSERT_EQ(t.kernel.leftAmplitude(), expected[0]) << from;
                    ASSERT_EQ(t.kernel.rightAmplitude(), channels > 1 ? expected[1] : 0.0f) << from;
                }
                for (auto*& rms : followers) sp_rms_destroy(&rms);
                sp_destroy(&sp);
            }
}

// The RMS of a step rises from 10 % to 90 % in about 1.65 time constants of the follower.
TEST(SXAmplitudeTrackerDSPKernel, TheRiseTimeFollowsTheHalfPowerPoint) {
    for (float halfPowerPoint : {10.0f, 40.0f, 100.0f}) {
        SCOPED_TRACE(halfPowerPoint);
        Tracker t(2, 16, halfPowerPoint);
        std::size_t at10 = 0, at90 = 0, frames = 0;
        // The frame limit ends the loop if the level never reaches 0.9.
        while (at90 == 0 && frames < 200000) {
            t.feed(1.0f);
            frames += 16;
            if (at10 == 0 && t.kernel.leftAmplitude() >= 0.1f) at10 = frames;
            if (t.kernel.leftAmplitude() >= 0.9f) at90 = frames;
        }
        // An RMS of 0.1 is a mean square of 0.01 and 0.9 is 0.81, reached after ln(1 / 0.99) and
        // ln(1 / 0.19) time constants. At 10 Hz the difference is about 1159 samples. Each
        // crossing is only seen at the end of a 16-frame call, which explains the tolerance of 17.
        const double expected = (std::log(1 / 0.19) - std::log(1 / 0.99)) * timeConstant(halfPowerPoint);
        EXPECT_NEAR(double(at90 - at10), expected, 17.0);
    }
}

TEST(SXAmplitudeTrackerDSPKernel, TheOutputIsTheInputInEveryModeStartedOrNot) {
    const auto tone = SignalAnalysis::sine(97, kTrackerRate, 1000, 0.8, 0.3);
    for (int mode : {0, 1, 2, 5}) {
        for (bool started : {true, false}) {
            SCOPED_TRACE(testing::Message() << mode << (started ? " started" : " stopped"));
            Tracker t(2, 1000);
            t.kernel.setMode(mode);
            if (!started) t.kernel.stop();
            t.feed(tone);
            EXPECT_EQ(t.buffers.out, t.buffers.in);
        }
    }
}

// Peak mode makes the mean level the fed level; the threshold is 1 with 5 % hysteresis either way.
TEST(SXAmplitudeTrackerDSPKernel, TheCallbackFiresOnceEachWayOutsideTheHysteresis) {
    struct Step {
        float level;
        std::vector<bool> callsSoFar;
    };
    // The state flips only above 1.05 or below 0.95, so 1.04 and 0.96 leave it as it was. Each
    // list holds all calls so far, so a repeated callback would show as an extra entry.
    const std::vector<Step> steps{
        {1.04f, {}}, {1.06f, {true}}, {1.06f, {true}}, {0.96f, {true}}, {0.94f, {true, false}}, {0.5f, {true, false}},
        {1.2f, {true, false, true}}};
    Tracker t(2, 64);
    // Peak mode reports the fed level within one call. An RMS follower at 10 Hz would reach only
    // about 0.3 of it in 64 samples.
    t.kernel.setMode(2);
    for (auto& step : steps) {
        SCOPED_TRACE(step.level);
        t.feed(step.level);
        EXPECT_EQ(t.calls, step.callsSoFar);
    }
}

TEST(SXAmplitudeTrackerDSPKernel, StoppedOrEmptyCallsReportZeroAndFallBelowTheThreshold) {
    Tracker t(2, 64);
    t.kernel.setMode(2);
    t.kernel.setThreshold(0.5f);
    t.feed(0.8f);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.8f);
    // An empty call has no samples to measure, so both levels drop to 0 and the callback reports
    // the fall below the threshold.
    t.kernel.process(0, 0);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.0f);
    EXPECT_EQ(t.kernel.rightAmplitude(), 0.0f);
    EXPECT_EQ(t.calls, (std::vector<bool>{true, false}));

    t.feed(0.8f);
    t.kernel.stop();
    EXPECT_FALSE(t.kernel.isPlaying());
    t.feed(0.8f);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.0f);
    EXPECT_EQ(t.calls, (std::vector<bool>{true, false, true, false}));
    t.kernel.start();
    t.feed(0.8f);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.8f);
}

TEST(SXAmplitudeTrackerDSPKernel, AMonoStreamReportsOnlyTheLeftLevel) {
    Tracker t(1, 64);
    t.kernel.setMode(2);
    t.feed(0.6f);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.6f);
    EXPECT_EQ(t.kernel.rightAmplitude(), 0.0f);
}

// More channels than the lists hold never reach past them; lists of fewer channels measure what they have.
TEST(SXAmplitudeTrackerDSPKernel, ChannelsBeyondTheBuffersAreNeverTouched) {
    Tracker t(1, 64);
    t.kernel.setMode(2);
    // The kernel is told of 4 channels while its buffer lists still hold one, so it must go by the
    // lists when it reads and writes.
    t.kernel.init(4, kTrackerRate);
    t.feed(0.3f);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.3f);
    EXPECT_EQ(t.kernel.rightAmplitude(), 0.0f);
}

TEST(SXAmplitudeTrackerDSPKernel, AnotherInitStartsFreshFollowersAndDestroyedOnesMeasureNothing) {
    Tracker t(2, 256);
    t.feed(1.0f);
    const float afterOneCall = t.kernel.leftAmplitude();
    t.feed(1.0f);
    EXPECT_GT(t.kernel.leftAmplitude(), afterOneCall);
    t.kernel.init(2, kTrackerRate);
    t.feed(1.0f);
    // 256 samples of 1 give about 0.55 from rest, and a second call raises that to about 0.72.
    // Seeing the first value again shows that init dropped the history.
    EXPECT_FLOAT_EQ(t.kernel.leftAmplitude(), afterOneCall);
    t.kernel.destroyRMS();
    t.feed(1.0f);
    EXPECT_EQ(t.kernel.leftAmplitude(), 0.0f);
    // Without followers the level is 0, but the input must still be copied to the output.
    EXPECT_EQ(t.buffers.out, t.buffers.in);
}

}  // namespace
