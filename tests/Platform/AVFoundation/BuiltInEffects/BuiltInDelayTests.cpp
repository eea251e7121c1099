/*
 * Renders known signals through the delay and compares the output with values worked out by hand:
 * where an impulse lands, how echoes shrink, how far a tone is damped, how dry and wet blend, and
 * whether full feedback stays bounded. Every case builds a fresh Delay, which prepares the unit
 * before setting its parameters, so no echo carries over between cases. The buffers are long
 * enough to hold the echoes each test reads.
 */
#include "BuiltInDelay.h"
#include "BuiltInEffectTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

struct Delay {
    Delay(double rate, float time, float feedback, float cutoff, float mix, uint32_t channels = 1) {
        unit.prepare(rate, 512, channels);
        unit.setParameter(BuiltInDelay::DelayTime, time);
        unit.setParameter(BuiltInDelay::Feedback, feedback);
        unit.setParameter(BuiltInDelay::LowPassCutoff, cutoff);
        unit.setParameter(BuiltInDelay::WetDryMix, mix);
    }
    BuiltInDelay unit;
};

// Compares magnitudes, so a negative peak counts too; the earliest wins a tie, and an empty buffer
// gives 0.
std::size_t loudestIndex(const std::vector<float>& v) {
    return static_cast<std::size_t>(std::distance(
        v.begin(), std::max_element(v.begin(), v.end(), [](float a, float b) { return std::abs(a) < std::abs(b); })));
}

}  // namespace

TEST(BuiltInDelay, TheEchoComesAfterTheDelayTime) {
    struct Case {
        double rate;
        float time;
        std::size_t expectedFrame;
    };
    const Case cases[] = {
        {44100, 0.1f, 4410}, {48000, 0.25f, 12000}, {44100, 1.0f, 44100},
        {48000, 2.0f, 96000}, {48000, 0.0f, 1},  // below one sample acts as one sample
    };
    for (const auto& c : cases) {
        Delay delay(c.rate, c.time, 0, 22050, 100);
        const auto out = renderMono(delay.unit, impulse(static_cast<std::size_t>(c.rate * 2.5)));
        EXPECT_EQ(loudestIndex(out), c.expectedFrame) << c.time << " s at " << c.rate;
        EXPECT_EQ(out[0], 0.0f) << "fully wet: no dry impulse";
    }
}

TEST(BuiltInDelay, EachEchoIsTheFeedbackTimesTheOneBefore) {
    constexpr double rate = 48000;
    for (float feedback : {50.0f, 25.0f, -50.0f, 90.0f}) {
        // 0.2 s is 9600 frames and the burst lasts 2400, so the echoes stand apart and each slice
        // holds exactly one.
        Delay delay(rate, 0.2f, feedback, 15000, 100);
        // A 100 Hz burst of 50 ms; the low-pass barely touches it.
        auto input = SignalAnalysis::sine(100, rate, 2400, 0.5);
        input.resize(static_cast<std::size_t>(rate), 0.0f);
        const auto out = renderMono(delay.unit, input);
        const auto echo = [&](int k) { return SignalAnalysis::slice(out, static_cast<std::size_t>(9600 * k), 2400); };
        for (int k = 1; k <= 3; ++k) {
            // RMS carries no sign, hence the absolute feedback here and the separate correlation
            // below.
            const double ratio = SignalAnalysis::rms(echo(k + 1)) / SignalAnalysis::rms(echo(k));
            EXPECT_NEAR(ratio, std::abs(feedback) / 100.0, 0.01) << feedback << "% echo " << k;
        }
        // A negative feedback inverts each echo against the one before.
        double correlation = 0;
        for (std::size_t i = 0; i < 2400; ++i) correlation += echo(1)[i] * echo(2)[i];
        EXPECT_EQ(correlation < 0, feedback < 0) << feedback;
    }
}

TEST(BuiltInDelay, TheLowPassDarkensEveryEcho) {
    constexpr double rate = 48000;
    for (float cutoff : {500.0f, 2000.0f}) {
        Delay delay(rate, 0.1f, 0, cutoff, 100);
        const auto out = renderMono(delay.unit, SignalAnalysis::sine(5000, rate, 24000, 0.5));
        // Skips the echo's start at frame 4800 and the filter's settling; dividing by the input's
        // 0.5 leaves the gain.
        const double measured = SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, 12000, 12000), 5000, rate) / 0.5;
        // Gain of a one-pole low-pass, a / (1 - (1 - a)z⁻¹). At 500 Hz a is about 0.063, which
        // leaves roughly 0.10 of a 5 kHz tone.
        const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / rate);
        const auto z = std::polar(1.0, -2.0 * std::numbers::pi * 5000 / rate);
        EXPECT_NEAR(measured, std::abs(a / (1.0 - (1.0 - a) * z)), 0.005) << cutoff;
    }
}

TEST(BuiltInDelay, TheMixCrossfadesFromTheInputToTheEcho) {
    constexpr double rate = 44100;
    const auto input = SignalAnalysis::sine(220, rate, 8820, 0.5);
    Delay dry(rate, 0.05f, 50, 15000, 0);
    EXPECT_EQ(renderMono(dry.unit, input), input);

    Delay half(rate, 0.05f, 0, 22050, 50);
    const auto out = renderMono(half.unit, impulse(4410));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // 0.05 s is frame 2205. A 22050 Hz cutoff at 44100 Hz gives a = 1 - exp(-π) = 0.957, halved by
    // the mix.
    EXPECT_NEAR(out[2205], 0.5f * 0.957f, 0.01);  // the echo through the wide-open low-pass
}

TEST(BuiltInDelay, FullFeedbackStaysBoundedAndSilenceStaysSilent) {
    constexpr double rate = 48000;
    Delay delay(rate, 0.01f, 100, 22050, 100, 2);
    // 480 frames equal the 10 ms delay, so the repeats meet end to end without overlapping. The
    // silent second channel would show any leak from the first.
    const auto burst = SignalAnalysis::sine(1000, rate, 480, 1.0);
    auto input = burst;
    input.resize(96000, 0.0f);
    const Channels out = renderThrough(delay.unit, {input, std::vector<float>(input.size(), 0.0f)});
    EXPECT_LE(SignalAnalysis::peak(out[0]), 1.0001);
    for (float v : out[1]) ASSERT_EQ(v, 0.0f);
}
