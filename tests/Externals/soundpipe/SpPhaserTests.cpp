/*
 * Renders steady tones through the stereo phaser and judges the result by its block-wise RMS
 * envelope, whose dips show notches passing the tone, or sample by sample. Phaser owns one module,
 * and its run sends the same signal to both inputs. The parameters are reached through pointers in
 * the module, so they are assigned after init. Tests that compare settings give each setting its
 * own instance, so that no filter or LFO state carries over.
 */
#include "SignalAnalysis.h"
#include "SoundpipeTestContext.h"
#include "StereoModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>

namespace {

// Owns the module from construction to destruction. Declare it after the context whose sp it
// holds, so that it is destroyed first, and do not copy it, as both copies would destroy the same
// module.
struct Phaser {
    explicit Phaser(sp_data* sp) : sp(sp) {
        sp_phaser_create(&module);
        sp_phaser_init(sp, module);
    }
    ~Phaser() { sp_phaser_destroy(&module); }
    StereoRender run(const std::vector<float>& in) { return renderStereo(sp, module, sp_phaser_compute, in, in); }
    sp_data* sp;
    sp_phaser* module = nullptr;
};

// RMS of each block of `block` samples.
std::vector<float> blockEnvelope(const std::vector<float>& signal, std::size_t block) {
    std::vector<float> out;
    // A rest shorter than a block is dropped, so that each value covers the same number of
    // samples: 1000 samples in blocks of 441 give two values.
    for (std::size_t i = 0; i + block <= signal.size(); i += block)
        out.push_back(float(SignalAnalysis::rms(signal.data() + i, block)));
    return out;
}

}  // namespace

TEST(SpPhaser, NotchesSweepAtTheLfoRateWithTheRightChannelAQuarterCycleLate) {
    const int rate = 44100;
    SoundpipeTestContext context{rate};
    Phaser phaser{context.sp};
    *phaser.module->lfobpm = 60;  // one sweep a second
    const auto out = phaser.run(SignalAnalysis::sine(400, rate, 8 * rate, 0.5));
    // A block holds exactly four periods of the 400 Hz tone, so its RMS does not ripple with the
    // tone's phase.
    const std::size_t block = 441;  // 100 envelope values a second
    const auto left = blockEnvelope(out.left, block), right = blockEnvelope(out.right, block);
    // The tone falls into a notch and out again: the envelope repeats once per LFO cycle (100 values).
    const auto steady = std::span(left).subspan(100);
    EXPECT_LT(*std::min_element(steady.begin(), steady.end()), 0.5 * *std::max_element(steady.begin(), steady.end()));
    // The mean absolute difference between the envelope and itself shifted by lag, so a smaller
    // value means a closer match. Dividing by the number of pairs keeps long lags, which have
    // fewer, comparable with short ones.
    const auto similarity = [&](std::size_t lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < steady.size(); ++i) sum += std::fabs(double(steady[i]) - steady[i + lag]);
        return sum / double(steady.size() - lag);
    };
    std::size_t period = 70;
    // The range leaves out lags near 0, where a slow envelope always resembles itself, and 200,
    // where two whole cycles would match as well as one.
    for (std::size_t lag = 70; lag <= 130; ++lag) {
        if (similarity(lag) < similarity(period)) period = lag;
    }
    EXPECT_EQ(period, 100u);
    // The lag that best lines the right envelope up with the left is a quarter cycle (25 values).
    std::size_t bestLag = 0;
    // Here the largest sum of products wins, so the start lies below any sum that can occur. The
    // sums skip the first 100 values, the first second of output.
    double best = -1e300;
    for (std::size_t lag = 0; lag < 100; ++lag) {
        double sum = 0;
        for (std::size_t i = 100; i + lag < left.size(); ++i) sum += double(left[i]) * right[i + lag];
        if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_NEAR(double(bestLag), 25.0, 2.0);
}

TEST(SpPhaser, VibratoModeIsFlatInMagnitude) {
    const int rate = 44100;
    for (const double frequency : {100.0, 400.0, 1500.0, 6000.0}) {
        SoundpipeTestContext context{rate};
        Phaser phaser{context.sp};
        *phaser.module->VibratoMode = 1;
        *phaser.module->lfobpm = 24;
        const auto in = SignalAnalysis::sine(frequency, rate, 3 * rate, 0.5);
        const auto out = phaser.run(in);
        // The first second is left out while the filters settle. Blocks of 0.1 s hold whole
        // periods of each tone, from 10 at 100 Hz to 600 at 6000 Hz.
        const auto blocks = blockEnvelope(std::vector<float>(out.left.begin() + rate, out.left.end()), 4410);
        for (float v : blocks) EXPECT_NEAR(SignalAnalysis::decibels(v / SignalAnalysis::rms(in)), 0.0, 0.5) << frequency;
    }
}

TEST(SpPhaser, MinimumAboveMaximumSweepsBetweenTheTwo) {
    SoundpipeTestContext context;
    // ordered keeps its initial limits. The renders must match exactly, so this also relies on
    // init setting 100 and 800; a change to those defaults needs a change here.
    Phaser ordered{context.sp}, swapped{context.sp};
    *swapped.module->MinNotch1Freq = 800;
    *swapped.module->MaxNotch1Freq = 100;
    const auto in = SignalAnalysis::sine(300, 44100, 44100, 0.5);
    EXPECT_EQ(ordered.run(in).left, swapped.run(in).left);
}

TEST(SpPhaser, InvertAndLevelShapeTheOutput) {
    SoundpipeTestContext context;
    Phaser plain{context.sp}, inverted{context.sp};
    *plain.module->depth = 0;  // the dry share alone, at the level
    *plain.module->level = -6;
    *inverted.module->VibratoMode = 1;
    *inverted.module->invert = 1;
    Phaser vibrato{context.sp};
    *vibrato.module->VibratoMode = 1;
    const auto in = SignalAnalysis::sine(500, 44100, 4410, 0.5);
    const auto dry = plain.run(in).left;
    // -6 dB is a factor of about 0.501, so the sine of amplitude 0.5 comes out at about 0.25.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(dry[i], std::pow(10.0, -6 / 20.0) * in[i], 1e-6);
    // Both run in vibrato mode, where invert must negate the whole output; a dry share in the sum
    // would keep its sign and break the match.
    const auto a = inverted.run(in).left, b = vibrato.run(in).left;
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(a[i], -b[i]);
}
