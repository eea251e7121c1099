/*
 * Checks the dynamics building blocks one by one: envelope detector, gain computer, whole
 * compressor and delay line. In the compressor a sample's level is smoothed by the detector with
 * an attack or release coefficient, and the smoothed level sets the gain. The expected values are
 * worked out in the tests from closed formulas, so a change of time constant, knee or slope shows
 * up as a numeric mismatch. Every test builds its own objects, and no state passes from one to
 * another.
 */
#include "CDelay.h"
#include "CEnvelopeDetector.h"
#include "Compressor.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(CEnvelopeDetector, CoefficientsUseTheDigitalOrAnalogTimeConstant) {
    CEnvelopeDetector detector;
    detector.init(48000, 10, 100, false, CEnvelopeDetector::peak, false);
    // 10 ms at 48 kHz is 480 samples, so the coefficient is e^(-2/480). After 480 steps e^-2 of
    // the starting distance, about 13.5 %, is left.
    EXPECT_FLOAT_EQ(detector.attackCoefficient(), std::exp(-2.0f / (48000.0f * 10 * 0.001f)));
    EXPECT_FLOAT_EQ(detector.releaseCoefficient(), std::exp(-2.0f / (48000.0f * 100 * 0.001f)));
    detector.init(44100, 5, 50, true, CEnvelopeDetector::peak, false);
    EXPECT_FLOAT_EQ(detector.attackCoefficient(), std::exp(-0.43533394f / (44100.0f * 5 * 0.001f)));
    // Changing the release alone must keep the rate and the analog constant given to init, and
    // must not disturb the attack coefficient.
    detector.setReleaseDuration(20);
    EXPECT_FLOAT_EQ(detector.releaseCoefficient(), std::exp(-0.43533394f / (44100.0f * 20 * 0.001f)));
    EXPECT_FLOAT_EQ(detector.attackCoefficient(), std::exp(-0.43533394f / (44100.0f * 5 * 0.001f)));
}

TEST(CEnvelopeDetector, RectifiesByModeClampsToFullScaleAndFloorsAtMinus96Decibels) {
    struct Case {
        uint32_t mode;
        float in, expected;  // one step from 0 with an instant attack (coefficient 0)
    };
    for (const Case c : {Case{0, -0.5f, 0.5f}, Case{1, -0.5f, 0.25f}, Case{2, -0.5f, 0.5f}, Case{7, -0.3f, 0.3f},
                         Case{0, 4.0f, 1.0f}}) {
        CEnvelopeDetector detector;
        // With 1e-9 ms the exponent is about -4.5e7, so the coefficient underflows to 0 and one
        // call lands on the rectified, clamped input with no smoothing in the result.
        detector.init(44100, 1e-9f, 1e-9f, false, c.mode, false);
        EXPECT_FLOAT_EQ(detector.detect(c.in), c.expected) << c.mode << " " << c.in;
    }
    CEnvelopeDetector log;
    log.init(44100, 1e-9f, 1e-9f, false, CEnvelopeDetector::rms, true);
    EXPECT_FLOAT_EQ(log.detect(0.1f), -20.0f);
    EXPECT_FLOAT_EQ(log.detect(2.0f), 0.0f);   // above full scale saturates at 0 dB
    EXPECT_FLOAT_EQ(log.detect(0.0f), -96.0f); // silence
    // A slow release decays to the flush and then reports the floor.
    CEnvelopeDetector slow;
    slow.init(44100, 1e-9f, 1, false, CEnvelopeDetector::rms, true);
    slow.detect(1);
    float level = 0;
    for (int i = 0; i < 44100 && level != -96.0f; ++i) level = slow.detect(0);
    EXPECT_EQ(level, -96.0f);
    EXPECT_EQ(slow.envelope(), 0.0f);
}

TEST(Compressor, GainComputerFollowsTheSlopeWithAOneDecibelLagrangeKnee) {
    // Below the knee: exactly 1; above it: slope (1 - 1/R) times the excess; inside it: the interpolated slope.
    EXPECT_EQ(Compressor::calcCompressorGain(-30.5f, -20, 4, 1, false), 1.0f);
    EXPECT_EQ(Compressor::calcCompressorGain(-20.5f, -20, 4, 1, false), 1.0f);
    // 10 dB over the threshold at ratio 4 gives 0.75 * 10 = 7.5 dB of reduction, a gain of about
    // 0.42.
    EXPECT_FLOAT_EQ(Compressor::calcCompressorGain(-10, -20, 4, 1, false), std::pow(10.0f, -0.75f * 10 / 20));
    EXPECT_FLOAT_EQ(Compressor::calcCompressorGain(-19.5f, -20, 4, 1, false), std::pow(10.0f, -0.75f * 0.5f / 20));
    // The knee runs from -20.5 to -19.5, so at -19.8 the slope is 0.75 * 0.7 = 0.525. Times the
    // 0.2 dB excess that is 0.105 dB of reduction.
    const double inside = 0.75 * (-19.8 - -20.5) / (-19.5 - -20.5);
    EXPECT_NEAR(Compressor::calcCompressorGain(-19.8f, -20, 4, 1, false), std::pow(10.0, inside * -0.2 / 20), 1e-6);
    // Here the slope is already 0.225 but the excess is negative, which would boost by 0.045 dB;
    // the gain has to stop at 1.
    EXPECT_EQ(Compressor::calcCompressorGain(-20.2f, -20, 4, 1, false), 1.0f);  // in the knee, below the threshold
    // Limit: slope 1. Ratio 1: slope 0 everywhere.
    EXPECT_FLOAT_EQ(Compressor::calcCompressorGain(-10, -20, 4, 1, true), std::pow(10.0f, -10.0f / 20));
    for (float d : {-40.0f, -20.1f, -20.0f, 0.0f}) EXPECT_EQ(Compressor::calcCompressorGain(d, -20, 1, 1, false), 1.0f);
    // Threshold 0: the knee's upper point is held at 0 dB, which the detector never exceeds.
    for (float d : {-10.0f, -0.4f, 0.0f}) EXPECT_EQ(Compressor::calcCompressorGain(d, 0, 10, 1, false), 1.0f);
}

TEST(Compressor, StaticCurveOfASettledLevelInThreeDecibelSteps) {
    for (float ratio : {2.0f, 5.0f, 20.0f}) {
        for (int step = -3; step <= 3; ++step) {
            const float inputDb = -24.0f + 3.0f * float(step);
            Compressor compressor(-24, ratio, 1, 1, 44100);
            float y = 0;
            const float amplitude = std::pow(10.0f, inputDb / 20);
            // Flipping the sign each sample keeps the magnitude constant, so the detector settles
            // without ripple. 4410 samples are 100 times the 1 ms attack.
            for (int i = 0; i < 4410; ++i) y = compressor.Process(i % 2 ? amplitude : -amplitude, false, 1);
            // For ratio 2 and an input of -15 dB the excess is 9 dB, half of it is removed, and
            // -19.5 dB is expected.
            const double expected =
                std::fabs(inputDb + 24) <= 0.5 ? inputDb : inputDb - (1 - 1 / ratio) * std::max(inputDb + 24.0f, 0.0f);
            if (std::fabs(inputDb + 24) > 0.5) {
                EXPECT_NEAR(SignalAnalysis::decibels(std::fabs(y)), expected, 0.01) << ratio << " " << inputDb;
            }
            EXPECT_FLOAT_EQ(compressor.lastGain(), std::fabs(y) / amplitude);
        }
    }
}

TEST(Compressor, AttackAndReleaseFollowTheDigitalTimeConstant) {
    // The detector reaches 1 - e^-2 of a step in the attack time, and falls to e^-2 of it in the release time.
    for (const auto& [attack, release] : {std::pair{5.0f, 50.0f}, std::pair{20.0f, 100.0f}}) {
        Compressor compressor(-60, 10, attack, release, 48000);
        std::size_t i = 0;
        const float target = 1 - std::exp(-2.0f);
        while (compressor.detector().envelope() < 0.5f * target) compressor.Process(0.5f, false, 1), ++i;
        // 5 ms at 48 kHz should take 240 steps; the tolerance leaves room for counting whole
        // samples.
        EXPECT_NEAR(double(i), attack * 48.0, 1.5) << attack;
        // One second of steady input brings the envelope up to 0.5, the level the release is
        // measured from.
        for (int n = 0; n < 48000; ++n) compressor.Process(0.5f, false, 1);
        i = 0;
        while (compressor.detector().envelope() > 0.5f * std::exp(-2.0f)) compressor.Process(0, false, 1), ++i;
        EXPECT_NEAR(double(i), release * 48.0, 1.5) << release;
    }
}

TEST(CDelay, CountsFortyFourPointOneSamplesPerMillisecondAndPassesAtZero) {
    CDelay line;
    line.init(1000);
    line.setDelay_mSec(0);
    line.resetDelay();
    float y = 0;
    const float x = 0.25f;
    EXPECT_TRUE(line.processAudio(&x, &y));
    EXPECT_EQ(y, 0.25f);
    EXPECT_EQ(line.writeIndex(), 1);

    line.setDelay_mSec(1);  // 44.1 samples whatever the rate
    line.resetDelay();
    EXPECT_FLOAT_EQ(line.delayInSamples(), 44.1f);
    // After the reset the write index is 0, so reading 44 samples behind it wraps round to 956.
    EXPECT_EQ(line.readIndex(), 1000 - 44);
    std::vector<float> out;
    for (int n = 0; n < 60; ++n) {
        const float in = n == 0 ? 1.0f : 0.0f;
        line.processAudio(&in, &y);
        out.push_back(y);
    }
    // A delay of 44.1 samples falls between two slots, so linear interpolation splits the impulse:
    // 0.9 at sample 44 and 0.1 at sample 45.
    EXPECT_NEAR(out[44], 0.9f, 1e-5);
    EXPECT_NEAR(out[45], 0.1f, 1e-5);
}
