#include "KernelBuffers.h"
#include "SXModulatedDelayDSP.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

}  // namespace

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
