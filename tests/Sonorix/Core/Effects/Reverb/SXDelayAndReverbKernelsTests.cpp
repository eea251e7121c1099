/*
 * Renders delay and reverb kernels offline, straight from their factories, and compares samples
 * and parameter values with what the settings imply. Tests that hold for the whole family loop
 * over the shared member table, while those about echo times pick one factory and send a single
 * impulse through it. Low sample rates keep the long delays within short buffers and turn seconds
 * into round frame counts. A rig keeps its kernel's state between renders, so a test that renders
 * twice also hears what the first pass left behind.
 */
#include "EffectKernelTable.h"
#include "KernelBuffers.h"
#include "ReverbAnalysis.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>

namespace {

struct KernelRig {
    // No init is called here: the kernel renders with what its factory set up, and a test that
    // needs another init calls it itself.
    KernelRig(SXDSPBase* (*create)(int, double), int channels, UInt32 frames, double rate = 44100)
        : dsp(create(channels, rate)), buffers(UInt32(channels), frames) {
        dsp->setBuffers(buffers.inList(), buffers.outList());
    }
    void renderAll() {
        const auto frames = uint32_t(buffers.in[0].size());
        // The last call takes the remainder: 2000 frames go as three calls of 512 and one of 464.
        for (uint32_t from = 0; from < frames; from += 512) dsp->process(std::min<uint32_t>(512, frames - from), from);
    }
    std::unique_ptr<SXDSPBase> dsp;
    KernelBuffers buffers;
};

const EffectKernelMember& member(const std::string& name) {
    for (const auto& m : effectKernelMembers())
        if (m.name == name) return m;
    // A misspelt name in a case table ends the test here instead of passing unnoticed.
    throw std::logic_error("no member " + name);
}

}  // namespace

TEST(SXDelayAndReverbKernels, ClampValuesToTheirRangesExceptTheCombReverb) {
    struct Case {
        const char* member;
        AUParameterAddress address;
        float set, expected;
    };
    for (const Case c : {Case{"VariableDelay", 0, 12, 10}, Case{"VariableDelay", 1, -1, 0},
                         Case{"Phaser", 8, 10, 24}, Case{"Phaser", 3, 5, 4}, Case{"ZitaReverb", 0, 250, 200},
                         Case{"ZitaReverb", 1, 5, 10}, Case{"ZitaReverb", 4, 30000, 22050},
                         Case{"ZitaReverb", 6, -120, -100}, Case{"ZitaReverb", 9, 1.5f, 1},
                         Case{"CostelloReverb", 0, 1.2f, 1}, Case{"CostelloReverb", 1, 5, 12},
                         Case{"CostelloReverb", 1, 30000, 20000}, Case{"FlatFrequencyResponseReverb", 0, 12, 10},
                         Case{"CombFilterReverb", 0, 12, 12}, Case{"CombFilterReverb", 0, -3, -3}}) {
        KernelRig k(member(c.member).create, 2, 16);
        k.dsp->setParameter(c.address, c.set, true);
        EXPECT_FLOAT_EQ(k.dsp->getParameter(c.address), c.expected) << c.member << " " << c.address;
    }
}

TEST(SXDelayAndReverbKernels, StartAtTheirDefaultsAndReadTheRampDurationBackInWholeSeconds) {
    for (const auto& m : effectKernelMembers()) {
        KernelRig k(m.create, 2, 16);
        for (AUParameterAddress a = 0; a < m.parameters.size(); ++a)
            EXPECT_FLOAT_EQ(k.dsp->getParameter(a), m.parameters[a].defaultValue) << m.name << " " << a;
        // The ramp duration sits one past the last parameter, so its address depends on the size
        // of each member's table.
        const auto rampAddress = AUParameterAddress(m.parameters.size());
        k.dsp->setParameter(rampAddress, 2.7f, false);
        // The Chowning kernel has no ramps and ignores the address.
        EXPECT_EQ(k.dsp->getParameter(rampAddress), m.parameters.empty() ? 0.0f : 2.0f) << m.name;
    }
}

// (A pair module's third channel, which passes unchanged, is shown through the engine with the nodes.)
TEST(SXDelayAndReverbKernels, StoppedKernelsCopyEveryChannelAndPerChannelOnesRenderTheThird) {
    for (const auto& m : effectKernelMembers()) {
        KernelRig k(m.create, 3, 2048);
        // Tones of 200, 400 and 600 Hz make the channels differ, so a swapped or repeated channel
        // would fail.
        for (int c = 0; c < 3; ++c) std::ranges::copy(SignalAnalysis::sine(200.0 * (c + 1), 44100, 2048, 0.5), k.buffers.in[std::size_t(c)].begin());
        k.dsp->stop();
        k.renderAll();
        for (int c = 0; c < 3; ++c) EXPECT_EQ(k.buffers.out[std::size_t(c)], k.buffers.in[std::size_t(c)]) << m.name;
        if (m.pair) continue;
        k.dsp->start();
        // The stopped pass left a copy of the input here; the marker value replaces it, so a third
        // channel that is not rendered would still read -9.
        k.buffers.out[2].assign(2048, -9.0f);
        k.renderAll();
        EXPECT_NE(k.buffers.out[2], std::vector<float>(2048, -9.0f)) << m.name;
    }
}

TEST(SXDelayAndReverbKernels, PairModulesOnOneChannelFeedItToBothInputsAndWriteOnlyIt) {
    for (const auto& m : effectKernelMembers()) {
        if (!m.pair) continue;
        KernelRig mono(m.create, 1, 8192);
        KernelRig stereo(m.create, 2, 8192);
        const auto tone = SignalAnalysis::sine(300, 44100, 8192, 0.5);
        std::ranges::copy(tone, mono.buffers.in[0].begin());
        std::ranges::copy(tone, stereo.buffers.in[0].begin());
        std::ranges::copy(tone, stereo.buffers.in[1].begin());
        mono.renderAll();
        stereo.renderAll();
        // The stereo rig has the same tone on both inputs, so equality shows that the mono one fed
        // its only channel to both.
        EXPECT_EQ(mono.buffers.out[0], stereo.buffers.out[0]) << m.name;
    }
}

TEST(SXDelayAndReverbKernels, VariableDelayDelaysEveryChannelByItsTimeAndTwelveSecondsActAsTen) {
    struct Case {
        float time;
        std::size_t expectedAt;
    };
    // At 2000 Hz, 0.25 s is 500 frames and the 10 s limit is 20000, which leaves 200 frames of the
    // buffer to show that nothing follows the echo.
    const double rate = 2000;
    for (const Case c : {Case{0.25f, 500}, Case{12, 20000}, Case{10, 20000}}) {
        KernelRig k(createVariableDelayDSP, 3, 20200, rate);
        k.dsp->setParameter(0, c.time, true);
        for (auto& channel : k.buffers.in) channel[0] = 1.0f;
        k.renderAll();
        for (const auto& channel : k.buffers.out) {
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_NEAR(channel[i], i == c.expectedAt ? 1.0f : 0.0f, 1e-6) << c.time << " at " << i;
        }
    }
}

TEST(SXDelayAndReverbKernels, VariableDelayClearSilencesTheEchoesInTheLine) {
    KernelRig k(createVariableDelayDSP, 2, 1000, 1000);
    k.dsp->setParameter(0, 0.5f, true);
    k.buffers.in[0][0] = 1.0f;
    k.dsp->process(100, 0);
    // The impulse is in the line but its echo is due only at frame 500, so the clear must remove
    // it before the second call reaches that frame.
    k.dsp->clear();
    k.dsp->process(900, 100);
    EXPECT_TRUE(SignalAnalysis::isSilent(k.buffers.out[0], 0));
}

TEST(SXDelayAndReverbKernels, LoopReverbsUseTheirLoopTimeFromTheNextInit) {
    KernelRig comb(createCombFilterReverbDSP, 1, 2000, 10000);
    KernelRig allpass(createFlatFrequencyResponseReverbDSP, 1, 2000, 10000);
    for (KernelRig* k : {&comb, &allpass}) {
        k->buffers.in[0][0] = 1.0f;
        k->renderAll();  // the first echo one loop of 0.1 s later
        EXPECT_NE(k->buffers.out[0][1000], 0.0f);
        EXPECT_EQ(k->buffers.out[0][500], 0.0f);
        // The new time of 500 frames must stay without effect until init: the impulse is still in
        // the input, so each further render plays it again, and frame 500 stays zero until the
        // last one.
        k->dsp->initializeConstant(0.05f);
        k->buffers.out[0].assign(2000, 0.0f);
        k->dsp->clear();  // a clear keeps the loop it was sized with: still no echo after half of it
        k->renderAll();
        EXPECT_NE(k->buffers.out[0][1000], 0.0f);
        EXPECT_EQ(k->buffers.out[0][500], 0.0f);
        k->dsp->init(1, 10000);
        k->dsp->setBuffers(k->buffers.inList(), k->buffers.outList());
        k->renderAll();
        EXPECT_NE(k->buffers.out[0][500], 0.0f);
    }
    comb.buffers.in[0][0] = 0.0f;
}

TEST(SXDelayAndReverbKernels, ZitaPreDelayIsClampedToTwoHundredMilliseconds) {
    KernelRig k(createZitaReverbDSP, 2, 10000, 44100);
    k.dsp->setParameter(0, 250, true);
    k.buffers.in[0][0] = 1.0f;
    k.renderAll();
    // The right output carries no dry share of a left impulse: its first sample is the wet onset.
    EXPECT_EQ(SignalAnalysis::onset(k.buffers.out[1], 0), std::optional<std::size_t>(8820));
}
