#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace SignalAnalysis;

struct Tracker {
    Tracker(sp_data* sp, int hop = 4096, int peaks = 20) : sp(sp) {
        sp_ptrack_create(&p);
        initialised = sp_ptrack_init(sp, p, hop, peaks);
    }
    ~Tracker() { sp_ptrack_destroy(&p); }
    // Feeds the signal; the last frequency and amplitude reported.
    void run(const std::vector<float>& signal) {
        for (float x : signal) sp_ptrack_compute(sp, p, &x, &freq, &amp);
    }

    sp_data* sp;
    sp_ptrack* p = nullptr;
    int initialised = SP_NOT_OK;
    float freq = -1, amp = -1;
};

// Sines over four octaves, and a tone rich in harmonics, are tracked within 1 % once two hops have passed.
TEST(SpPtrack, TracksSinesAndHarmonicTonesWithinOnePercent) {
    SoundpipeTestContext c;
    for (double hz : {110.0, 155.0, 220.0, 440.0, 660.0, 880.0, 1234.0, 1760.0}) {
        Tracker t(c.sp);
        t.run(sine(hz, 44100, 4096 * 4, 0.5));
        EXPECT_NEAR(t.freq, hz, hz * 0.01) << hz;
    }
    // Eight harmonics at 1/k: the fundamental, not its strongest neighbour.
    std::vector<float> rich(4096 * 4, 0.0f);
    for (int k = 1; k <= 8; ++k) {
        const auto partial = sine(130.0 * k, 44100, rich.size(), 0.3 / k);
        for (std::size_t i = 0; i < rich.size(); ++i) rich[i] += partial[i];
    }
    Tracker t(c.sp);
    t.run(rich);
    EXPECT_NEAR(t.freq, 130.0, 1.3);
    // A shorter hop follows too.
    Tracker shortHop(c.sp, 512);
    shortHop.run(sine(880, 44100, 512 * 8, 0.5));
    EXPECT_NEAR(shortHop.freq, 880.0, 8.8);
}

double centsBetween(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// Sines from six bins to 2 kHz, at two hops and two rates, are tracked within 2 cents. A window's side lobes are
// peaks of their own; taken at their own frequencies they made some tones (216 and 303 Hz at hop 512 and
// 44.1 kHz, 164 Hz at hop 1024 and 48 kHz) read an octave low.
TEST(SpPtrack, TracksSteadySinesWithoutSlippingAnOctave) {
    for (const int rate : {44100, 48000}) {
        SoundpipeTestContext c{rate};
        for (const int hop : {512, 1024}) {
            const double lowest = 6.0 * rate / (4.0 * hop);
            for (int i = 0; i < 200; ++i) {
                const double hz = 150.0 * std::pow(2000.0 / 150.0, i / 199.0);
                if (hz < lowest) continue;
                Tracker t(c.sp, hop);
                t.run(sine(hz, rate, std::size_t(hop) * 6, 0.5));
                ASSERT_NEAR(centsBetween(t.freq, hz), 0.0, 2.0) << rate << " Hz, hop " << hop << ", " << hz << " Hz";
            }
        }
    }
}

// An exponential sweep over four octaves is followed at every hop within 3 cents of its frequency at the
// window's centre, up and down.
TEST(SpPtrack, FollowsASweepAtEveryHop) {
    const int rate = 44100, hop = 1024;
    const double seconds = 4.0;
    SoundpipeTestContext c{rate};
    for (const auto& [from, to] : {std::pair{100.0, 1600.0}, std::pair{1600.0, 100.0}}) {
        const auto hzAt = [&](double t) { return from * std::pow(to / from, t / seconds); };
        Tracker t(c.sp, hop);
        double phase = 0.0;
        const long frames = long(seconds * rate);
        for (long n = 0; n < frames; ++n) {
            phase += 2.0 * std::numbers::pi * hzAt(double(n) / rate) / rate;
            float x = float(0.5 * std::sin(phase));
            sp_ptrack_compute(c.sp, t.p, &x, &t.freq, &t.amp);
            // The analysis of the window centred one hop back reads out from the frame after each full hop.
            if (n % hop == 1 && n > 2 * hop) {
                const double centre = double(n - 1 - hop) / rate;
                ASSERT_NEAR(centsBetween(t.freq, hzAt(centre)), 0.0, 3.0) << from << " to " << to << " Hz, frame " << n;
            }
        }
    }
}

// The level is 3.333 ln(total power / window) with the input scaled by 32768; for a sine of amplitude A through
// the window 1 - cos of W samples (a Hann window of height 2) the total power over the window is
// 3 W (32768 A)^2 / 4. The amplitude reported is 10^((level - 92.3) / 20).
TEST(SpPtrack, AmplitudeFollowsTheLevelFormula) {
    for (const int rate : {44100, 48000}) {
        SoundpipeTestContext c{rate};
        for (const int hop : {512, 4096}) {
            const int W = 2 * hop;
            for (double dbfs : {-40.0, -20.0, 0.0}) {
                const double a = std::pow(10.0, dbfs / 20.0);
                const double powerPerSample = 3.0 * W * std::pow(32768.0 * a, 2) / 4.0;
                const double level = std::max(0.0, 3.333 * std::log(powerPerSample));
                const double expected = std::pow(10.0, (level - 92.3) / 20.0);
                Tracker t(c.sp, hop);
                t.run(sine(440, rate, std::size_t(hop) * 4, a));
                const auto where = ::testing::Message() << rate << " Hz, hop " << hop << ", " << dbfs << " dBFS";
                EXPECT_NEAR(decibels(t.amp), decibels(expected), 0.1) << where;
                EXPECT_NEAR(t.freq, 440.0, 4.4) << where;
            }
        }
    }
}

// Before its first analysis the tracker reports 100 Hz and a level of -144 dB; silence keeps the last pitch.
TEST(SpPtrack, ReportsTheInitialValuesUntilItsFirstAnalysis) {
    SoundpipeTestContext c;
    Tracker t(c.sp);
    t.run(std::vector<float>(4096, 0.3f));
    EXPECT_EQ(t.freq, 100.0f);
    EXPECT_NEAR(decibels(t.amp), -144.0, 1e-3);
    t.run(std::vector<float>(4096 * 3, 0.0f));
    EXPECT_EQ(t.freq, 100.0f);
}

// A hop whose double is not a power of two from 128 to 8192, or a peak count outside 1 ... 100, is refused; an
// object so refused reports 0 and 0 instead of computing with buffers it never made.
TEST(SpPtrack, RefusesHopsAndPeakCountsItCannotWorkWith) {
    SoundpipeTestContext c;
    struct Case {
        int hop, peaks, result;
    };
    const Case cases[] = {{64, 20, SP_OK},     {4096, 100, SP_OK},    {512, 1, SP_OK},    {32, 20, SP_NOT_OK},
                          {8192, 20, SP_NOT_OK}, {1000, 20, SP_NOT_OK}, {0, 20, SP_NOT_OK}, {-512, 20, SP_NOT_OK},
                          {512, 0, SP_NOT_OK},   {512, 101, SP_NOT_OK}};
    for (const Case& k : cases) {
        Tracker t(c.sp, k.hop, k.peaks);
        EXPECT_EQ(t.initialised, k.result) << k.hop << " / " << k.peaks;
        if (k.result == SP_NOT_OK) {
            t.run(sine(440, 44100, 20000, 0.5));
            EXPECT_EQ(t.freq, 0.0f);
            EXPECT_EQ(t.amp, 0.0f);
        }
    }
}

}  // namespace
