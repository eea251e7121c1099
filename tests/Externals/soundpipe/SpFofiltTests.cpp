/*
 * Checks the shape of a formant filter's impulse response in time. The response is reduced to one
 * peak per millisecond, and its rise, loudest point and fall are compared with the attack and
 * decay settings. A final case sets both times to zero.
 */
#include "SoundpipeFilter.h"
#include "SoundpipeTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Peak magnitude in each millisecond of the signal.
std::vector<double> envelope(const std::vector<float>& samples, int rate) {
    // Integer division makes this 44 samples at 44100 Hz, slightly under a millisecond, and
    // exactly 48 at 48000 Hz; an incomplete window at the end is dropped.
    const std::size_t window = std::size_t(rate / 1000);
    std::vector<double> out;
    for (std::size_t from = 0; from + window <= samples.size(); from += window)
        out.push_back(SignalAnalysis::peak(SignalAnalysis::slice(samples, from, window)));
    return out;
}

// The first of several equal peaks wins.
std::size_t loudestMillisecond(const std::vector<double>& env) {
    return std::size_t(std::max_element(env.begin(), env.end()) - env.begin());
}

}  // namespace

TEST(SpFofilt, ImpulseResponseRisesOverTheAttackAndFallsOverTheDecay) {
    const int rate = 44100;
    const double frequency = 1000;
    SoundpipeTestContext context(rate);
    auto formant = SP_FILTER(context, fofilt);
    formant.module->freq = float(frequency);
    formant.module->atk = 0.007f;
    formant.module->dec = 0.04f;
    const auto response = formant.impulseResponse(std::size_t(rate / 5));
    const auto env = envelope(response, rate);
    // Each dec seconds the decay resonator falls by 20 (sin(theta) - 3) dB.
    const double theta = 2 * std::numbers::pi * frequency / rate;
    // At 1000 Hz sin(theta) is about 0.142, so the expected fall is 20 * (0.142 - 3), about -57.2
    // dB.
    const double expectedFall = 20 * (std::sin(theta) - 3);
    // The 40 windows between the two points cover 1760 samples, or 39.9 ms, which is almost
    // exactly one dec. By window 50 the 7 ms attack part has long died away.
    EXPECT_NEAR(SignalAnalysis::decibels(env[90] / env[50]), expectedFall, 1.0);
    const std::size_t loudest = loudestMillisecond(env);
    EXPECT_GE(loudest, 2u);
    EXPECT_LE(loudest, 12u);
    // Both resonators answer the impulse alike at first, so the response starts from nothing.
    EXPECT_EQ(response[0], 0.0f);
    EXPECT_LT(SignalAnalysis::peak(SignalAnalysis::slice(response, 0, 3)), 0.1 * env[loudest]);
}

TEST(SpFofilt, ALongerAttackPeaksLaterAndZeroTimesStayFinite) {
    const int rate = 48000;
    SoundpipeTestContext context(rate);
    auto quick = SP_FILTER(context, fofilt);
    auto slow = SP_FILTER(context, fofilt);
    quick.module->atk = 0.002f;
    slow.module->atk = 0.02f;
    // The decays are equal, so only the attack can move the peak.
    quick.module->dec = slow.module->dec = 0.08f;
    EXPECT_LT(loudestMillisecond(envelope(quick.impulseResponse(9600), rate)),
              loudestMillisecond(envelope(slow.impulseResponse(9600), rate)));

    auto zero = SP_FILTER(context, fofilt);
    zero.module->atk = 0;
    zero.module->dec = 0;
    for (float v : zero.run(SignalAnalysis::sine(1000, rate, 4800))) ASSERT_TRUE(std::isfinite(v));
}
