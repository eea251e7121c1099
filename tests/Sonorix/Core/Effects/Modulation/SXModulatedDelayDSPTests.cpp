#include "KernelBuffers.h"
#include "SXModulatedDelayDSP.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kDelayRate = 48000;

struct ModulatedDelayKernel {
    ModulatedDelayKernel(SXDSPBase* (*create)(int, double), int channels, UInt32 frames)
        : dsp(create(channels, kDelayRate)), buffers(UInt32(channels), frames) {
        dsp->init(channels, kDelayRate);
        dsp->setBuffers(buffers.inList(), buffers.outList());
    }
    void set(float frequency, float depth, float feedback, float mix) {
        for (auto [a, v] : {std::pair{0u, frequency}, std::pair{1u, depth}, std::pair{2u, feedback}, std::pair{3u, mix}})
            dsp->setParameter(a, v, true);
    }
    void renderAll() {
        const auto frames = uint32_t(buffers.in[0].size());
        for (uint32_t from = 0; from < frames; from += 512) dsp->process(std::min<uint32_t>(512, frames - from), from);
    }
    std::unique_ptr<SXDSPBase> dsp;
    KernelBuffers buffers;
};

// The delay in ms of each click of a click train (one every `spacing` samples) as it leaves the wet-only line:
// the centroid of the two samples that the linear interpolation spreads it over.
std::vector<double> clickDelays(const std::vector<float>& out, std::size_t spacing) {
    std::vector<double> delays;
    for (std::size_t click = 0; click + spacing <= out.size(); click += spacing) {
        double weight = 0, moment = 0;
        for (std::size_t i = click; i < click + spacing; ++i) {
            weight += out[i];
            moment += out[i] * double(i - click);
        }
        delays.push_back(weight > 0.5 ? moment / weight * 1000.0 / kDelayRate : -1);
    }
    return delays;
}

// A sample time past 2^24, where single precision no longer holds a fifth of a sample: 35 minutes at 48 kHz.
constexpr int64_t kLateTime = 100'000'000;

// Drives the kernel as a host does, in calls of `block` frames from the sample time `start` (its clock comes from
// the time stamps); the output of the whole input, per channel.
std::vector<std::vector<float>> renderFrom(SXDSPBase& dsp, const std::vector<std::vector<float>>& input, int64_t start,
                                           uint32_t block = 512) {
    KernelBuffers buffers(UInt32(input.size()), block);
    dsp.setBuffers(buffers.inList(), buffers.outList());
    std::vector<std::vector<float>> output(input.size());
    for (std::size_t from = 0; from < input[0].size(); from += block) {
        const auto n = uint32_t(std::min<std::size_t>(block, input[0].size() - from));
        for (std::size_t c = 0; c < input.size(); ++c)
            std::copy_n(input[c].begin() + long(from), n, buffers.in[c].begin());
        AudioTimeStamp timestamp{};
        timestamp.mSampleTime = double(start + int64_t(from));
        timestamp.mFlags = kAudioTimeStampSampleTimeValid;
        dsp.processWithEvents(&timestamp, n, nullptr);
        for (std::size_t c = 0; c < input.size(); ++c)
            output[c].insert(output[c].end(), buffers.out[c].begin(), buffers.out[c].begin() + n);
    }
    return output;
}

// The line feedback the wobble gives at a sample time: feedback × (1 + 5 % of the LFO's sine), in double.
double wobbledFeedback(float feedback, float frequency, double time) {
    return double(feedback) * (1.0 + 0.05 * std::sin(2.0 * std::numbers::pi * double(frequency) * time / kDelayRate));
}

float maximumDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float most = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

}  // namespace

// The lines' feedback wobbles between 0.95 and 1.05 of the feedback at the LFO's rate, the right a fifth of a
// sample later in chorus modes 1 to 3, also past 2^24 samples: stepped once per 8 frames, read after each step.
TEST(SXModulatedDelayDSP, TheFeedbackWobblesAtTheLFORateAndTheChorusModesShiftTheRightAFifthOfASampleForHours) {
    constexpr float kFeedback = 0.8f, kFrequency = 10;
    struct Case {
        SXDSPBase* (*create)(int, double);
        int mode;
        double offset;  // samples
    };
    const std::vector<Case> cases{{createChorusDSP, 0, 0},   {createChorusDSP, 1, 0.2}, {createChorusDSP, 2, 0.2},
                                  {createChorusDSP, 3, 0.2}, {createChorusDSP, 4, 0},   {createFlangerDSP, 0, 0}};
    for (const int64_t start : {int64_t(0), kLateTime}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.create == createFlangerDSP ? "flanger" : "chorus mode " + std::to_string(c.mode)) +
                         " from " + std::to_string(start));
            ModulatedDelayKernel k(c.create, 2, 8);
            k.set(kFrequency, 0.25f, kFeedback, 1);
            k.dsp->setParameter(SXModulatedDelayDSP::chorusModeAddress, float(c.mode), true);
            const auto& lines = dynamic_cast<const SXModulatedDelay&>(*k.dsp);
            double low = 2, high = 0, shift = 0;
            const int64_t cycle = int64_t(kDelayRate / kFrequency);
            for (int64_t t = start; t < start + cycle; t += 8) {
                renderFrom(*k.dsp, k.buffers.in, t, 8);
                const double left = wobbledFeedback(kFeedback, kFrequency, double(t));
                const double right = wobbledFeedback(kFeedback, kFrequency, double(t) + c.offset);
                ASSERT_NEAR(lines.leftFeedback(), left, 1e-7) << "at " << t;
                ASSERT_NEAR(lines.rightFeedback(), right, 1e-7) << "at " << t;
                low = std::min(low, double(lines.leftFeedback()));
                high = std::max(high, double(lines.leftFeedback()));
                shift = std::max(shift, std::fabs(double(lines.rightFeedback()) - lines.leftFeedback()));
            }
            EXPECT_NEAR(low, 0.95 * kFeedback, 1e-4);
            EXPECT_NEAR(high, 1.05 * kFeedback, 1e-4);
            // A fifth of a sample at 10 Hz moves the sine by 2.6e-4 of a radian: 1e-5 of feedback at most.
            if (c.offset > 0) {
                EXPECT_GT(shift, 1e-5);
            }
        }
    }
}

// Each chorus mode rendered wet with feedback, past 2^24 samples: the output is the modulated delay that the
// mode's wobble gives, as the engine renders it when driven block by block with that wobble, computed here. The
// modes' fifth of a sample is a difference that such a render tells apart.
TEST(SXModulatedDelayDSP, EachChorusModeRendersTheModulatedDelayOfItsWobble) {
    constexpr float kFeedback = 0.9f, kFrequency = 10, kDepth = 0.5f;
    const std::vector<std::vector<float>> input{SignalAnalysis::sine(440, kDelayRate, 9600, 0.5),
                                                SignalAnalysis::sine(660, kDelayRate, 9600, 0.5)};
    const auto reference = [&](double offset) {
        SXModulatedDelay lines(SXModulatedDelayTypeChorus);
        lines.init(2, kDelayRate);
        std::vector<std::vector<float>> out(2, std::vector<float>(input[0].size()));
        for (std::size_t k = 0; k < input[0].size(); k += 8) {
            const double t = double(kLateTime) + double(k);
            lines.setModFrequencyHz(kFrequency);
            lines.setModDepth(kDepth);
            lines.setDryWetMix(1);
            lines.setLeftFeedback(float(wobbledFeedback(kFeedback, kFrequency, t)));
            lines.setRightFeedback(float(wobbledFeedback(kFeedback, kFrequency, t + offset)));
            const float* in[2] = {input[0].data() + k, input[1].data() + k};
            float* o[2] = {out[0].data() + k, out[1].data() + k};
            lines.Render(2, 8, in, o);
        }
        return out;
    };
    const auto plain = reference(0), shifted = reference(0.2);
    ASSERT_EQ(plain[0], shifted[0]);
    const float apart = maximumDifference(plain[1], shifted[1]);
    EXPECT_GT(apart, 1e-5f) << "the modes must be told apart";
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        ModulatedDelayKernel k(createChorusDSP, 2, 8);
        k.set(kFrequency, kDepth, kFeedback, 1);
        k.dsp->setParameter(SXModulatedDelayDSP::chorusModeAddress, float(mode), true);
        const auto out = renderFrom(*k.dsp, input, kLateTime);
        const auto& expected = mode == 0 ? plain : shifted;
        for (int c = 0; c < 2; ++c) EXPECT_LT(maximumDifference(out[c], expected[c]), apart / 10) << "channel " << c;
    }
}

TEST(SXModulatedDelayDSP, DelaysSweepTheirRangeWithTheRightAQuarterCycleFromTheLeft) {
    struct Case {
        SXDSPBase* (*create)(int, double);
        double low, high;
    };
    for (const Case c : {Case{createChorusDSP, 13.759 - 2.560, 13.759 + 2.560}, Case{createFlangerDSP, 0.634, 1.883}}) {
        const std::size_t spacing = 2400;  // 50 ms: twenty clicks per LFO cycle
        ModulatedDelayKernel k(c.create, 2, UInt32(spacing * 80));
        k.set(1, 0.25f, 0, 1);
        for (auto& channel : k.buffers.in)
            for (std::size_t i = 0; i < channel.size(); i += spacing) channel[i] = 1;
        k.renderAll();
        const auto left = clickDelays(k.buffers.out[0], spacing), right = clickDelays(k.buffers.out[1], spacing);
        const auto [lo, hi] = std::minmax_element(left.begin() + 20, left.end());
        EXPECT_NEAR(*lo, c.low, 0.03);
        EXPECT_NEAR(*hi, c.high, 0.03);
        // Twenty clicks per cycle: the right channel's sweep is the left's five clicks on.
        for (std::size_t i = 20; i + 5 < left.size(); ++i) ASSERT_NEAR(right[i], left[i + 5], 0.03) << i;
    }
}

TEST(SXModulatedDelayDSP, MixZeroPassesTheInputAndFeedbackIsHeldToItsRange) {
    ModulatedDelayKernel k(createChorusDSP, 2, 4800);
    k.set(1, 0.25f, 0.5f, 0);
    std::ranges::copy(SignalAnalysis::sine(440, kDelayRate, 4800, 0.5), k.buffers.in[0].begin());
    std::ranges::copy(SignalAnalysis::sine(660, kDelayRate, 4800, 0.5), k.buffers.in[1].begin());
    k.renderAll();
    EXPECT_EQ(k.buffers.out[0], k.buffers.in[0]);
    EXPECT_EQ(k.buffers.out[1], k.buffers.in[1]);
    k.dsp->setParameter(2, 1.5f, false);
    EXPECT_FLOAT_EQ(k.dsp->getParameter(2), 0.95f);
    ModulatedDelayKernel flanger(createFlangerDSP, 2, 16);
    flanger.dsp->setParameter(2, -2, false);
    EXPECT_FLOAT_EQ(flanger.dsp->getParameter(2), -0.95f);
    // Depth and mix are used as given.
    flanger.dsp->setParameter(1, 3, false);
    EXPECT_FLOAT_EQ(flanger.dsp->getParameter(1), 3.0f);
}

// A rate outside the LFO's range is held to it: at -1 Hz the phase would run backwards out of its cycle and drift.
TEST(SXModulatedDelayDSP, TheLFOFrequencyIsHeldToItsRange) {
    struct Case {
        float set, heard;
    };
    for (const Case c : {Case{-1, 0.1f}, Case{0, 0.1f}, Case{50, 10}}) {
        SCOPED_TRACE(c.set);
        ModulatedDelayKernel asked(createChorusDSP, 2, 48000), held(createChorusDSP, 2, 48000);
        asked.set(c.set, 1, 0, 1);
        held.set(c.heard, 1, 0, 1);
        EXPECT_FLOAT_EQ(asked.dsp->getParameter(0), c.heard);
        for (auto* k : {&asked, &held}) {
            std::ranges::copy(SignalAnalysis::sine(440, kDelayRate, 48000, 0.5), k->buffers.in[0].begin());
            std::ranges::copy(SignalAnalysis::sine(660, kDelayRate, 48000, 0.5), k->buffers.in[1].begin());
            k->renderAll();
        }
        EXPECT_EQ(asked.buffers.out, held.buffers.out);
    }
}

TEST(SXModulatedDelayDSP, AFlangerAtDepthZeroDelaysByOneSample) {
    ModulatedDelayKernel k(createFlangerDSP, 1, 64);
    k.set(1, 0, 0, 1);
    k.buffers.in[0][3] = 1;
    k.renderAll();
    for (std::size_t i = 0; i < 64; ++i) ASSERT_NEAR(k.buffers.out[0][i], i == 4 ? 1.0f : 0.0f, 1e-6) << i;
}

TEST(SXModulatedDelayDSP, BeforeItsFirstInitTheKernelPassesItsInput) {
    std::unique_ptr<SXDSPBase> dsp(createChorusDSP(2, kDelayRate));
    KernelBuffers buffers(2, 256);
    std::ranges::copy(SignalAnalysis::sine(440, kDelayRate, 256, 0.5), buffers.in[0].begin());
    dsp->setBuffers(buffers.inList(), buffers.outList());
    dsp->setParameter(3, 1, true);
    dsp->process(256, 0);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(buffers.out[0][i], buffers.in[0][i]);
}
