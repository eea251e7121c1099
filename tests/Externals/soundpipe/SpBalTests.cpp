#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "soundpipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace SignalAnalysis;

std::vector<float> balance(sp_data* sp, const std::vector<float>& signal, const std::vector<float>& comparator) {
    sp_bal* bal = nullptr;
    sp_bal_create(&bal);
    sp_bal_init(sp, bal);
    std::vector<float> out(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        float x = signal[i], c = comparator[i];
        sp_bal_compute(sp, bal, &x, &c, &out[i]);
    }
    sp_bal_destroy(&bal);
    return out;
}

// After settling, the output's level is the comparator's whatever the signal's, louder or softer, same
// frequency or not.
TEST(SpBal, OutputLevelFollowsTheComparator) {
    SoundpipeTestContext c;
    struct Case {
        double signalHz, signalAmplitude, comparatorHz, comparatorAmplitude;
    };
    for (const Case& k : {Case{220, 0.9, 220, 0.1}, Case{220, 0.05, 330, 0.5}, Case{1000, 0.3, 80, 0.3}}) {
        const auto signal = sine(k.signalHz, 44100, 44100, k.signalAmplitude);
        const auto comparator = sine(k.comparatorHz, 44100, 44100, k.comparatorAmplitude);
        const auto out = balance(c.sp, signal, comparator);
        const double settled = rms(slice(out, 22050, 22050));
        EXPECT_NEAR(decibels(settled), decibels(rms(slice(comparator, 22050, 22050))), 0.5)
            << k.signalHz << " Hz at " << k.signalAmplitude;
        // The gain only scales: the output keeps the signal's frequency.
        EXPECT_NEAR(dominantFrequency(slice(out, 22050, 16384), 44100, 20, 0, 16384), k.signalHz, 1.0);
    }
}

// The gain of the sample before is used: the first output is 0; a silent signal with a sounding comparator
// (power 0: the gain is the comparator's root power) gives silence, never a division by zero.
TEST(SpBal, FirstOutputIsSilentAndSilenceNeverDivides) {
    SoundpipeTestContext c;
    const auto out = balance(c.sp, std::vector<float>(4410, 0.5f), std::vector<float>(4410, 0.5f));
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GT(out[1], 0.0f);
    const auto silent = balance(c.sp, std::vector<float>(4410, 0.0f), sine(100, 44100, 4410, 1.0));
    EXPECT_TRUE(isSilent(silent, 0.0));
    std::vector<float> spiky(4410, 0.2f);
    spiky[100] = INFINITY;
    const auto guarded = balance(c.sp, spiky, std::vector<float>(4410, 0.2f));
    for (float v : guarded) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(guarded.back(), 0.2f, 0.01f);
}

}  // namespace
