/*
 * Drives the compressor kernel through its three ways of setting a value: direct setters, recorded
 * parameters and ramp events. The helpers prepare a kernel, push one signal through both channels
 * and read the attack time back from the output. On top of them the tests compare clamping,
 * bypass, the static curve and the attack time, then stress the kernel with extreme and random
 * values. Buffers have to be handed over before processing, and a value set by event takes hold
 * during the next process call.
 */
#include <algorithm>
#include "KernelBuffers.h"
#include "RageProcessor.h"
#include "SXDynaRageCompressorDSPKernel.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using CompressorKernel = SXDynaRageCompressorDSPKernel;
constexpr double kCompressorRate = 44100;

// The kernel comes back at its default values, so a test needs to set just what it wants to
// differ.
std::unique_ptr<CompressorKernel> preparedCompressor(int32_t channels = 2) {
    auto k = std::make_unique<CompressorKernel>();
    k->init(channels, kCompressorRate);
    k->reset();
    return k;
}

// Runs one channel of input through the kernel (both channels get it), returns channel 0.
std::vector<float> run(CompressorKernel& k, const std::vector<float>& in) {
    // These buffers last for this call alone. A kernel used again needs new lists first, which
    // each call of this helper supplies.
    KernelBuffers b(2, UInt32(in.size()));
    b.in[0] = b.in[1] = in;
    k.setBuffers(b.inList(), b.outList());
    k.process(UInt32(in.size()), 0);
    return b.out[0];
}

// Samples until the detector (read back from the gain) reaches 1 - e^-2 of a step to `level`.
std::size_t attackSamples(CompressorKernel& k, float threshold, float ratio, float level) {
    const auto out = run(k, std::vector<float>(44100, level));
    // The ratio must be above 1: at 1 the slope is 0 and the division below has no meaning.
    const float slope = 1 - 1 / ratio;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double gainDb = SignalAnalysis::decibels(out[i] / level);
        const double detectorDb = threshold - gainDb / slope;
        // While the gain is still 0 dB the formula yields the threshold itself, whatever the
        // detector holds, so such samples are skipped.
        if (gainDb < -1e-4 && std::pow(10, detectorDb / 20) >= level * (1 - std::exp(-2.0))) return i;
    }
    // A level that is never reached gives the full length, 44100, far outside the tolerance of the
    // callers.
    return out.size();
}

}  // namespace

TEST(SXDynaRageCompressorDSPKernel, ClampsTheDirectPathAndTheParameterPathDifferently) {
    struct Case {
        AUParameterAddress address;
        float value, direct, parameter;
    };
    const Case cases[] = {
        {CompressorKernel::ratioAddress, 25, 20, 20},          {CompressorKernel::ratioAddress, 0.5f, 1, 1},
        {CompressorKernel::thresholdAddress, 5, 0, 0},         {CompressorKernel::thresholdAddress, -120, -100, -100},
        {CompressorKernel::attackDurationAddress, 0.1f, 20, 0.1f}, {CompressorKernel::releaseDurationAddress, 0.05f, 20, 0.1f},
        {CompressorKernel::releaseDurationAddress, 900, 500, 500}, {CompressorKernel::rageAddress, 30, 20, 20},
    };
    for (const auto& c : cases) {
        auto direct = preparedCompressor();
        // Indexed by parameter address, so the order of the entries must follow the addresses:
        // ratio, threshold, attack, release, rage.
        const std::function<void(float)> setters[] = {
            [&](float v) { direct->setRatio(v); },           [&](float v) { direct->setThreshold(v); },
            [&](float v) { direct->setAttackDuration(v); }, [&](float v) { direct->setReleaseDuration(v); },
            [&](float v) { direct->setRage(v); }};
        setters[c.address](c.value);
        EXPECT_EQ(direct->internalData().values[c.address], c.direct) << "direct " << c.address;

        auto tree = preparedCompressor();
        tree->setParameter(c.address, c.value);
        EXPECT_EQ(tree->getParameter(c.address), c.parameter) << "parameter " << c.address;
        // The parameter path only records the value: processing still uses the previous one.
        run(*tree, std::vector<float>(4, 0));
        EXPECT_EQ(tree->internalData().values[c.address], CompressorKernel::kDefaults[c.address]) << c.address;

        auto ramped = preparedCompressor();
        // A ramp of zero length is a jump, applied by the one-frame render below. It obeys the
        // limits of the parameter path, so an attack of 0.1 stays 0.1 here, while the direct
        // setter raises it to 20.
        ramped->startRamp(c.address, c.value, 0);
        run(*ramped, std::vector<float>(1, 0));
        EXPECT_EQ(ramped->internalData().values[c.address], c.parameter) << "event " << c.address;
    }
    auto k = preparedCompressor();
    // Address 5 lies past the last of the five parameters: the set is dropped and the address
    // reads 0.
    k->setParameter(5, 1);
    EXPECT_EQ(k->getParameter(5), 0.0f);
    // A ratio that is not a number ends up at 1, the same value that 0.5 is clamped to.
    k->setParameter(CompressorKernel::ratioAddress, NAN);
    EXPECT_EQ(k->getParameter(CompressorKernel::ratioAddress), 1.0f);
}

TEST(SXDynaRageCompressorDSPKernel, RatioOneGivesTheRageStagesOutputExactlyAndRageOffTheInput) {
    const auto in = SignalAnalysis::sine(220, kCompressorRate, 4096, 0.8);
    auto k = preparedCompressor();
    // A bare rage stage gets the same samples in the same order. At ratio 1 the slope is 0 and the
    // gain exactly 1, so the outputs can be compared for equality.
    RageProcessor rage(44100);
    const auto out = run(*k, in);
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], rage.doRage(in[i], 0.1f, 0.1f)) << i;

    auto off = preparedCompressor();
    off->setRageIsOn(false);
    EXPECT_EQ(run(*off, in), in);

    auto stopped = preparedCompressor();
    // These settings would take about 55 dB off a peak of 0.8, so an unchanged output can come
    // only from the stop.
    stopped->setThreshold(-60);
    stopped->setRatio(20);
    stopped->stop();
    EXPECT_EQ(run(*stopped, in), in);
}

TEST(SXDynaRageCompressorDSPKernel, StaticCurveAroundTheThresholdForSeveralRatios) {
    for (float ratio : {2.0f, 4.0f, 10.0f}) {
        for (int step = -3; step <= 3; ++step) {
            if (step == 0) continue;  // the knee
            auto k = preparedCompressor();
            k->setRageIsOn(false);
            k->setThreshold(-20);
            k->setRatio(ratio);
            const double inputDb = -20 + 3.0 * step;
            // A square wave has a constant magnitude, so the detector settles on the level itself.
            // The slice measured starts after 20000 samples, about 450 ms, when the attack is
            // over.
            const auto out = run(*k, SignalAnalysis::square(100, kCompressorRate, 22050, std::pow(10, inputDb / 20)));
            // Ratio 4 and an input of -11 dB: 9 dB over, 6.75 dB removed, -17.75 dB expected.
            // Below the threshold the max gives 0 and the level stays.
            const double expected = inputDb - (1 - 1 / ratio) * std::max(inputDb + 20, 0.0);
            EXPECT_NEAR(SignalAnalysis::decibels(SignalAnalysis::peak(SignalAnalysis::slice(out, 20000, 2000))),
                        expected, 0.01)
                << ratio << " " << inputDb;
        }
    }
}

TEST(SXDynaRageCompressorDSPKernel, AttackIsTwentyMillisecondsOnTheDirectPathAndATenthOfOneOnTheEventPath) {
    auto direct = preparedCompressor();
    direct->setRageIsOn(false);
    direct->setThreshold(-60);
    direct->setRatio(10);
    direct->setAttackDuration(0.1f);
    // The 0.1 ms asked for was raised to 20 ms, which is 882 samples at 44.1 kHz.
    EXPECT_NEAR(double(attackSamples(*direct, -60, 10, 0.5f)), 0.020 * kCompressorRate, 2);

    auto event = preparedCompressor();
    event->setRageIsOn(false);
    event->setThreshold(-60);
    event->setRatio(10);
    // A long attack is set first, so that a lost event would show as thousands of samples instead
    // of the 4.41 that 0.1 ms takes.
    event->setAttackDuration(300);
    event->startRamp(CompressorKernel::attackDurationAddress, 0.1f, 0);
    EXPECT_NEAR(double(attackSamples(*event, -60, 10, 0.5f)), 0.0001 * kCompressorRate, 1.5);
}

// Values at their bounds and fuzzed every 8 to 64 frames on both paths, one to three channels, a loud noise then
// silence: never a value that is not a finite normal number or zero.
TEST(SXDynaRageCompressorDSPKernel, ValuesAtTheirBoundsAndFuzzedNeverGiveNonFiniteOrSubnormalOutput) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
    for (int32_t channels = 1; channels <= 3; ++channels) {
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(std::to_string(channels) + " channels, pass " + std::to_string(pass));
            auto k = preparedCompressor(channels);
            KernelBuffers b(UInt32(channels), 4096);
            // The silent second half lets the stages decay towards zero, which is where subnormal
            // numbers would turn up.
            for (auto& channel : b.in)
                for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = i < 2048 ? noise(random) : 0.0f;
            k->setBuffers(b.inList(), b.outList());
            std::uniform_int_distribution<uint32_t> stretch(8, 64);
            for (uint32_t at = 0; at < 4096;) {
                for (AUParameterAddress a = 0; a < CompressorKernel::kParameterCount; ++a) {
                    // Pass 0 holds the minimum, pass 1 the maximum, and passes 2 and 3 draw at
                    // random; pass 3 sends its values as ramps, the others record them.
                    const auto range = CompressorKernel::kParameterRanges[a];
                    const float value = pass == 0   ? range.min
                                        : pass == 1 ? range.max
                                                    : std::uniform_real_distribution<float>(range.min, range.max)(random);
                    if (pass == 3)
                        k->startRamp(a, value, stretch(random));
                    else
                        k->setParameter(a, value);
                }
                if (pass < 2) {  // the direct path at the same bounds
                    k->setAttackDuration(pass == 0 ? 0 : 1e6f);
                    // Pass 0 asks for the minimum and pass 1 for 100 more, which the setter clamps
                    // to 20.
                    k->setRatio(CompressorKernel::kParameterRanges[0].min + pass * 100);
                }
                // The last stretch is cut to the frames that remain, so processing ends exactly at
                // 4096.
                const uint32_t n = std::min(stretch(random), 4096 - at);
                k->process(n, at);
                at += n;
            }
            for (const auto& channel : b.out)
                for (float y : channel)
                    ASSERT_TRUE(std::isfinite(y) && std::fpclassify(y) != FP_SUBNORMAL) << y;
        }
    }
}

// Past the stereo pair every channel has stages of its own: a tone on one channel never reaches a silent one.
TEST(SXDynaRageCompressorDSPKernel, ChannelsPastTheFirstKeepTheirSignalsApart) {
    auto k = preparedCompressor(3);
    k->setRatio(4);
    k->setThreshold(-20);
    KernelBuffers b(3, 4096);
    // Copied into the buffer the kernel is given: a vector moved in would free that buffer.
    const auto tone = SignalAnalysis::sine(220, kCompressorRate, 4096, 0.8);
    std::copy(tone.begin(), tone.end(), b.in[1].begin());
    k->setBuffers(b.inList(), b.outList());
    k->process(4096, 0);
    // Shows that the tone really passed; without it, a kernel that wrote nothing but zeros would
    // satisfy the two checks below.
    EXPECT_GT(SignalAnalysis::peak(b.out[1]), 0.1);
    EXPECT_EQ(SignalAnalysis::peak(b.out[0]), 0.0);
    EXPECT_EQ(SignalAnalysis::peak(b.out[2]), 0.0);
}
