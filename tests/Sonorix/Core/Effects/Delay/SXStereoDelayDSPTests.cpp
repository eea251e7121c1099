#include "KernelBuffers.h"
#include "SXStereoDelayDSP.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <memory>
#include <vector>

namespace {

struct StereoDelayKernel {
    StereoDelayKernel(int channels, UInt32 frames, double rate = 1000)
        : dsp(createStereoDelayDSP(channels, rate)), buffers(UInt32(channels), frames) {
        dsp->setBuffers(buffers.inList(), buffers.outList());
    }
    void set(float time, float feedback, float mix, bool pingPong = false) {
        dsp->setParameter(SXStereoDelayDSP::timeAddress, time, true);
        dsp->setParameter(SXStereoDelayDSP::feedbackAddress, feedback, true);
        dsp->setParameter(SXStereoDelayDSP::dryWetMixAddress, mix, true);
        dsp->setParameter(SXStereoDelayDSP::pingPongAddress, pingPong ? 1 : 0, true);
    }
    void renderAll() {
        const auto frames = uint32_t(buffers.in[0].size());
        for (uint32_t from = 0; from < frames; from += 256) dsp->process(std::min<uint32_t>(256, frames - from), from);
    }
    // Every output sample equals `expected` at its index and 0 elsewhere.
    void expectOnly(std::size_t channel, const std::map<std::size_t, float>& expected) {
        const auto& out = buffers.out[channel];
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto it = expected.find(i);
            ASSERT_NEAR(out[i], it == expected.end() ? 0.0f : it->second, 1e-6) << "channel " << channel << " at " << i;
        }
    }
    std::unique_ptr<SXDSPBase> dsp;
    KernelBuffers buffers;
};

}  // namespace

TEST(SXStereoDelayDSP, EchoesAtTheDelayTimeDecayingByTheFeedback) {
    StereoDelayKernel once(2, 2000);
    once.set(0.5f, 0, 0);
    once.buffers.in[0][0] = 1;
    once.renderAll();
    once.expectOnly(0, {{500, 1.0f}});
    once.expectOnly(1, {});

    StereoDelayKernel repeated(2, 2000);
    repeated.set(0.5f, 0.5f, 0);
    repeated.buffers.in[0][0] = 1;
    repeated.renderAll();
    repeated.expectOnly(0, {{500, 1.0f}, {1000, 0.5f}, {1500, 0.25f}});
}

TEST(SXStereoDelayDSP, PingPongAlternatesTheEchoesBetweenTheChannels) {
    StereoDelayKernel k(2, 1300);
    k.set(0.25f, 0.5f, 0, true);
    k.buffers.in[0][0] = 1;
    k.renderAll();
    // The feedback takes the right line's output of the previous frame: one sample later per pass.
    k.expectOnly(0, {{250, 0.5f}, {751, 0.25f}, {1252, 0.125f}});
    k.expectOnly(1, {{500, 0.5f}, {1001, 0.25f}});
}

TEST(SXStereoDelayDSP, TheMixIsTheDryShareAndTimesAreHeldToOneSampleAndTwoSeconds) {
    StereoDelayKernel dry(2, 600);
    dry.set(0.25f, 0.5f, 1);
    std::ranges::copy(SignalAnalysis::sine(50, 1000, 600, 0.5), dry.buffers.in[0].begin());
    std::ranges::copy(SignalAnalysis::sine(70, 1000, 600, 0.5), dry.buffers.in[1].begin());
    dry.renderAll();
    EXPECT_EQ(dry.buffers.out[0], dry.buffers.in[0]);
    EXPECT_EQ(dry.buffers.out[1], dry.buffers.in[1]);

    StereoDelayKernel half(2, 600);
    half.set(0.25f, 0, 0.5f);
    half.buffers.in[0][0] = 1;
    half.renderAll();
    half.expectOnly(0, {{0, 0.5f}, {250, 0.5f}});

    StereoDelayKernel longest(2, 2100);
    longest.set(3, 0, 0);
    EXPECT_EQ(longest.dsp->getParameter(SXStereoDelayDSP::timeAddress), 2.0f);
    longest.buffers.in[1][0] = 1;
    longest.renderAll();
    longest.expectOnly(1, {{2000, 1.0f}});

    // A time of 0 (the default) would have read the whole 2 s line back; it is one sample.
    StereoDelayKernel shortest(2, 100);
    shortest.set(0, 0, 0);
    shortest.buffers.in[0][0] = 1;
    shortest.renderAll();
    shortest.expectOnly(0, {{1, 1.0f}});
}

TEST(SXStereoDelayDSP, OneChannelRunsThroughTheLeftLineAlone) {
    StereoDelayKernel k(1, 400);
    k.set(0.1f, 0.5f, 0);
    k.buffers.in[0][0] = 1;
    k.renderAll();
    k.expectOnly(0, {{100, 1.0f}, {200, 0.5f}, {300, 0.25f}});
}

// Cleared with an echo in the lines, or (ping-pong) right after the right line gave one, whose feedback share
// the next frame would otherwise send round again: silence from then on, on both channels.
TEST(SXStereoDelayDSP, ClearSilencesTheEchoesStillInTheLines) {
    struct Case {
        bool pingPong;
        float time;
        uint32_t clearAfter;  // frames
    };
    for (const Case c : {Case{false, 0.5f, 100}, Case{true, 0.25f, 501}}) {
        SCOPED_TRACE(c.pingPong ? "ping-pong" : "two lines");
        StereoDelayKernel k(2, 2000);
        k.set(c.time, 0.5f, 0, c.pingPong);
        k.buffers.in[0][0] = 1;
        k.dsp->process(c.clearAfter, 0);
        if (c.pingPong) {
            EXPECT_NEAR(k.buffers.out[1][500], 0.5f, 1e-6);  // the right line's echo, the last frame before
        }
        k.dsp->clear();
        k.dsp->process(2000 - c.clearAfter, c.clearAfter);
        for (const auto& channel : k.buffers.out)
            EXPECT_TRUE(SignalAnalysis::isSilent(std::vector<float>(channel.begin() + c.clearAfter, channel.end()), 0));
    }
    StereoDelayKernel k(2, 16);
    // Ping-pong switches at once, and back.
    k.dsp->setParameter(SXStereoDelayDSP::pingPongAddress, 1, false);
    EXPECT_EQ(k.dsp->getParameter(SXStereoDelayDSP::pingPongAddress), 1.0f);
}
